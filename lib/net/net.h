// The network transport the engine's HTTP client runs on (plain TCP, and
// TLS for https addresses), the downloads' GETs, the private folder a
// downloaded program is kept in, and the checked start of such a program.
// Connections go to an IPv4 address; every wait is bounded by the caller's
// limit. TLS and the GETs run in the program's TLS module, loaded by the
// first of them (lib/net/tls_module_calls.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "lib/base/host_files.h"

namespace DaDor {

// The host (dotted IPv4 or a name) to its first IPv4 address, host byte
// order: 0 and the address, -1 when there is none.
int Net_ResolveIpv4(const std::string& host, uint32_t* address);
// A plain TCP connection: its handle (1 or more), or -1 when refused or not
// made within timeoutMs.
int Net_Connect(uint32_t address, int port, int timeoutMs);
// A TLS connection to `host` (the name the address was resolved from, or the
// dotted address itself). The server's certificate must chain to a trusted
// authority and name `host`; anything else refuses the connection. The
// handle (1 or more); -2 when the server did not connect or finish the
// handshake within timeoutMs, -1 when it failed otherwise (the reason in
// `why` for both).
int Net_ConnectSecure(const std::string& host, uint32_t address, int port, int timeoutMs, std::string* why = nullptr);
// 0 when every byte went out, -1 when the connection failed or stalled.
int Net_Send(int connection, const void* data, size_t size, int timeoutMs);
// Bytes received (1 or more), 0 when the peer closed the connection, -1 on
// an error (a TLS connection cut without its closing message is one), -2
// when nothing arrived within timeoutMs.
long Net_Receive(int connection, void* out, size_t size, int timeoutMs);
void Net_Close(int connection);

// The authorities TLS connections and https GETs trust: the system's (an
// empty name, the default) or only those in one PEM file (tests).
void Net_SetTrustedCertificates(const std::string& pemFileNative);

// The body of a GET of an http or https address (https with the TLS
// settings above), each wait within timeoutMs; any status but 200 (a
// redirect too) refuses it: null, the reason in `why`. A transfer that
// fails leaves the stream bad, not merely at its end.
std::unique_ptr<std::istream> Net_OpenGet(const std::string& url, int timeoutMs, const std::string& userAgent,
                                          std::string* why = nullptr);

// Whether the TLS module is loaded (by the first TLS connection or GET).
bool Net_TlsModuleLoaded();
// Test hook: the one TLS module file to load (the build's own), in place of
// looking for it beside the program. No effect once a module is loaded.
void Net_SetTlsModuleFile(const std::string& file);

// Files of a private folder: one that only the user can reach (a folder,
// not a link to one, owned by the user, mode 0700). Each call checks the
// folder of its path again and never follows a link at the file's name.
// Makes the folder (and the missing ones above it, mode 0700) and checks
// it; false with the reason in `why`.
bool NetPrivate_PrepareFolder(const std::string& folderSjis, std::string* why = nullptr);
// A new file for writing ("wb"); a file or link that had its name is
// removed first (never what a link names). nullptr when refused.
std::FILE* NetPrivate_CreateFile(const std::string& pathSjis, std::string* why = nullptr);
// Reads a regular file of at most maxSize bytes (not through a link).
HostReadResult NetPrivate_ReadFile(const std::string& pathSjis, uint64_t maxSize);
bool NetPrivate_IsFile(const std::string& pathSjis);
bool NetPrivate_Remove(const std::string& pathSjis);  // true when removed
// Renames a file within one private folder, replacing the target.
bool NetPrivate_Rename(const std::string& fromSjis, const std::string& toSjis);

// The SHA-256 of bytes as 64 lower-case hexadecimal digits.
std::string Net_Sha256Hex(const void* data, size_t size);
// A SHA-256 written as 64 hexadecimal digits (either case, blanks around
// it, and after it a file name as sha256sum writes one) in lower case; ""
// when the text is no such sum.
std::string Net_ParseSha256(const std::string& text);

enum class NetStartResult {
  Started,
  BadFolder,    // the folder is not private, or the program is not in it
  BadFile,      // missing, a link, not a regular file of the user
  BadSum,       // the expected sum is not a SHA-256
  SumMismatch,  // the file is not the one the sum names
  Failed,       // the process could not be created
};
// Starts the program at `programSjis` (an engine path to a file directly in
// the private folder `folderSjis`) with that folder as its current folder,
// only when the file's SHA-256 is `expectedSha256`: the bytes checked are
// the bytes that run. No arguments, no shell, not waited for; the file gets
// its owner's execute bit. The reason of a refusal goes to `why`.
NetStartResult Net_StartProgram(const std::string& programSjis, const std::string& folderSjis,
                                const std::string& expectedSha256, std::string* why = nullptr);
// Test hook: once every check passed, this is called instead of creating
// the process (empty restores the real start).
using NetProgramStarter = std::function<bool(const std::string& programSjis, const std::string& folderSjis)>;
void Net_SetProgramStarter(NetProgramStarter starter);

// A Yes/No question box (Shift-JIS title and text); true for Yes. Without a
// display the question is one stderr line and the answer is No.
bool Net_AskYesNo(const std::string& titleSjis, const std::string& textSjis);

}  // namespace DaDor
