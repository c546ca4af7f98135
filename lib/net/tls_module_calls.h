// The calls of the program's TLS module (zorbe-tls.so): TLS connections
// and the downloads' HTTP and HTTPS GETs, on Poco's Net and NetSSL over
// OpenSSL. The network loads the module the first time a secure connection
// or a download needs it, so that a program that never goes on line never
// maps the TLS library and the HTTP client (about 4.4 MB of resident pages
// at the start).
//
// One table of plain C calls crosses between the program and the module:
// no C++ object, exception or allocation does. A text the module gives back
// (the reason of a refusal) is written into the caller's buffer.
#pragma once
#include <cstddef>

extern "C" {

struct TlsModuleCalls {
  int version;  // kTlsModuleVersion of the module's build
  // The authorities TLS trusts: the system's (an empty name) or only those
  // of one PEM file. Connections already made keep what they had.
  void (*setTrusted)(const char* pemFile);
  // A TLS connection to `dotted`:`port` whose certificate must chain to a
  // trusted authority and name `host`, TLS 1.2 or newer. The connection, or
  // null with *status -2 (no connection or handshake within timeoutMs) or
  // -1 (any other failure), the reason in `why`.
  void* (*connect)(const char* host, const char* dotted, int port, int timeoutMs, int* status, char* why,
                   size_t whySize);
  // 0 when every byte went out, -1 when the connection failed or stalled.
  int (*send)(void* connection, const void* data, size_t size, int timeoutMs);
  // Bytes received (1 or more), 0 when the peer closed, -1 on an error, -2
  // when nothing arrived within timeoutMs.
  long (*receive)(void* connection, void* out, size_t size, int timeoutMs);
  void (*close)(void* connection);
  // A GET of an http or https address, each wait within timeoutMs; any
  // status but 200 (a redirect too) refuses it. The body to read, or null
  // with the reason in `why`.
  void* (*openGet)(const char* url, int timeoutMs, const char* userAgent, char* why, size_t whySize);
  // Bytes of the body (1 or more), 0 at its end, -1 when the transfer failed.
  long (*readGet)(void* get, void* out, size_t size);
  void (*closeGet)(void* get);
  // Lets OpenSSL go (nothing of the module may be open); the next call
  // sets it up again.
  void (*end)();
};

// The module's one entry point, by this name.
const TlsModuleCalls* zorbe_tls_module_calls();
}

inline constexpr int kTlsModuleVersion = 1;
inline constexpr const char* kTlsModuleEntry = "zorbe_tls_module_calls";
inline constexpr const char* kTlsModuleFile = "zorbe-tls.so";
