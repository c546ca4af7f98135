// File downloads with CRC-32 side files, and the two blocking progress
// screens the engine draws outside the frame loop while it waits.
//
// Beside the local file L: L + ".crc" holds the checksum of the copy L
// holds, L + ".remote.crc" the server's checksum (fetched anew each time),
// L + ".part" the file while it downloads. A checksum file is text: the
// CRC-32 in hexadecimal and the size in bytes in decimal, separated by
// blanks.
//
// The local file's folder must be private to the user (mode 0700, no link in
// its place; made so when missing): every file in it is created new and
// read without following a link (lib/net/net.h).
#pragma once
#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>

// The CRC-32 of the bytes the last CopyDownloadStream received.
extern uint32_t LastDownloadCrc;

struct DownloadChecksum {
  bool parsed = false;  // both numbers read, nothing else in the file
  uint32_t crc = 0;
  uint64_t size = 0;
};
// Reads a checksum file; a missing, unreadable or malformed one (an HTML
// error page, say) is not parsed and counts as checksum 0 and size 0.
DownloadChecksum ReadDownloadChecksum(const std::string& path);
// The same over the file's text.
DownloadChecksum ParseDownloadChecksum(const std::string& text);

class CNetwork {
 public:
  // Registers the HTTP stream factory for "http" and "https" (once per
  // process; https with the library's verified TLS settings).
  CNetwork();
  virtual ~CNetwork() = default;

  // Downloads url to localPath unless the checksum file shows the local copy
  // is current. True when localPath holds the file the server's ".crc"
  // names, or (the server's ".crc" unreachable) when an earlier download
  // left the file and its checksum file.
  bool Download(const std::string& url, const std::string& localPath);
};

// Fetches url into localPath (truncated first). expectedSize (0: unknown)
// drives the progress screen. True only when the transfer ended normally,
// every byte was written and, when expectedSize is given, exactly that many
// bytes arrived. *received (when given) gets the count.
bool OpenDownloadUri(const std::string& localPath, const std::string& url, uint64_t expectedSize,
                     int64_t* received = nullptr);
// Copies in to out in 8,192-byte blocks, keeping the CRC-32 of what arrived
// in LastDownloadCrc. The bytes copied, or -1 when a write failed or the
// window closed.
int64_t CopyDownloadStream(std::istream& in, std::FILE* out, uint64_t expectedSize);

// The download's progress screen (progress 0 … 1); false when the window
// has closed.
bool ShowUpdateProgress(const std::string& text, float progress);
// The version check's and the scenario pre-scan's progress screen; the
// animation is "update" or "start"; false when the window has closed.
bool ShowDownloadProgress(const std::string& animation, float progress);
// The percentage text the screens show: "%3d ％ (%d/%d)" with 1 + (int)(p ×
// 100), 1 and 1; "%-3d％" for the other.
std::string UpdateProgressText(float progress);
std::string DownloadProgressText(float progress);
// Forgets the time of the last drawing (tests; a new screen draws at once).
void ResetProgressThrottle();
