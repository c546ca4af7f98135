#include "engine/network.h"

#include <Poco/Checksum.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/blend_cache.h"
#include "engine/dot_math.h"
#include "engine/global_config.h"
#include "engine/http.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/materials.h"
#include "lib/base/host_files.h"
#include "lib/base/system.h"
#include "lib/net/net.h"

uint32_t LastDownloadCrc = 0;

namespace {

constexpr size_t kCopyBlock = 8192;
constexpr uint64_t kMaxChecksumFile = 4096;
constexpr int kThrottleMs = 30;

bool PumpSaysClosed() { return Lib().PumpMessages() != 0; }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The 30 ms throttle shared by both screens: false when too soon to draw.
bool g_drawnOnce = false;
bool TimeToDraw() {
  const int now = DaDor::System_GetMilliCount();
  int32_t& last = TheMain->DownloadProgress;
  if (g_drawnOnce && now - last < kThrottleMs && now >= last) return false;
  g_drawnOnce = true;
  last = now;
  return true;
}

void CoverWhite() {
  EngineLibrary& lib = Lib();
  TheMain->BeginFrameOutsideScene();
  SetBlendModeCached(0, 255);
  lib.DrawBox(0, 0, TheMain->ScreenWidth, TheMain->ScreenHeight, 0xFFFFFFu);
}

// A frame is spaced from the end of the last one: a frame that takes longer
// than the throttle to draw (a slow machine, a checked build) must not make
// every step of the work that calls the screen draw one.
void EndProgressFrame() {
  PresentScreen();
  TheMain->DownloadProgress = DaDor::System_GetMilliCount();
}

// Whether a progress screen draws a frame now: Closed when the player closed
// the window, Skip with no screen yet or too soon after the last frame, and
// Draw once the screen is covered white.
enum class ProgressFrame { Draw, Skip, Closed };
ProgressFrame BeginProgressFrame() {
  if (!TheMain) return PumpSaysClosed() ? ProgressFrame::Closed : ProgressFrame::Skip;
  if (!TimeToDraw()) return ProgressFrame::Skip;
  if (PumpSaysClosed()) return ProgressFrame::Closed;
  CoverWhite();
  return ProgressFrame::Draw;
}

// The screen's centre.
struct ScreenPoint {
  int x, y;
};
ScreenPoint ProgressCentre() { return {TheMain->ScreenWidth / 2, TheMain->ScreenHeight / 2}; }

// White at the six positions around (x, y), then black at it.
void DrawOutlinedText(int x, int y, const std::string& text) {
  EngineLibrary& lib = Lib();
  static const int kAround[6][2] = {{-1, -1}, {1, 1}, {-1, 0}, {1, 0}, {0, 1}, {0, -1}};
  for (const auto& d : kAround) lib.DrawStringDefaultFont(x + d[0], y + d[1], text, 0xFFFFFFu, 0);
  lib.DrawStringDefaultFont(x, y, text, 0x000000u, 0);
}

constexpr uint32_t kPink = (246u << 16) | (149u << 8) | 194u;
int g_ringCounter = 0;

// What the progress screens show: one above the whole percent reached, and
// never more than 100 (a finished load read "101 %").
int PercentOf(float progress) { return std::min(100, 1 + static_cast<int>(progress * 100.0f)); }

// The wait indicator (a skeleton) plays `animation` until 95 % and "wait"
// from then on; stepped by hand, it is drawn where that step placed it.
void DrawWaitIndicator(int cx, int cy, const std::string& animation, float progress) {
  if (!TheMaterials) return;
  EngineSprite* wait = TheMaterials->GetSprite(CMaterials::Wait);
  if (!wait || !wait->IsLoaded()) return;
  wait->SetAnimation(PercentOf(progress) < 95 ? animation : std::string("wait"));
  wait->AdvanceManual(static_cast<float>(cx), static_cast<float>(cy), 1.0f);
  wait->Draw(0, static_cast<float>(cx), static_cast<float>(cy), 1.0f, 1.0f, 1.0f);
}

// The empty bar centred across the screen at half its height, and the left
// `progress` of the lit bar over it.
void DrawDownloadBar(float progress) {
  if (!TheMaterials || !TheMain) return;
  EngineSprite* bar = TheMaterials->GetSurface(CMaterials::DownloadBar);
  EngineSprite* lit = TheMaterials->GetSurface(CMaterials::DownloadBarOn);
  if (!bar || !bar->IsLoaded()) return;
  const float x = static_cast<float>(HalfDown(TheMain->ScreenWidth - bar->Width()));
  const float y = static_cast<float>(HalfDown(TheMain->ScreenHeight));
  bar->Draw(0, x, y, 1, 1, 1);
  if (lit && lit->IsLoaded()) lit->DrawLeftPart(x, y, std::clamp(progress, 0.0f, 1.0f));
}

}  // namespace

DownloadChecksum ParseDownloadChecksum(const std::string& text) {
  DownloadChecksum out;
  size_t i = 0;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  };
  auto token = [&] {
    skipBlanks();
    const size_t start = i;
    while (i < text.size() && !(text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    return text.substr(start, i - start);
  };
  std::string crcText = token();
  const std::string sizeText = token();
  skipBlanks();
  if (i != text.size()) return out;  // more than the two numbers
  if (crcText.size() > 2 && crcText[0] == '0' && (crcText[1] == 'x' || crcText[1] == 'X')) crcText.erase(0, 2);
  if (crcText.empty() || crcText.size() > 8 || sizeText.empty() || sizeText.size() > 19) return out;
  uint32_t crc = 0;
  for (char c : crcText) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return out;
    crc = (crc << 4) | static_cast<uint32_t>(d);
  }
  uint64_t size = 0;
  for (char c : sizeText) {
    if (c < '0' || c > '9') return out;
    size = size * 10 + static_cast<uint64_t>(c - '0');
  }
  out.parsed = true;
  out.crc = crc;
  out.size = size;
  return out;
}

DownloadChecksum ReadDownloadChecksum(const std::string& path) {
  const DaDor::HostReadResult r = DaDor::NetPrivate_ReadFile(path, kMaxChecksumFile);
  if (r.status != DaDor::HostReadStatus::Ok) return {};
  return ParseDownloadChecksum(std::string(r.data.begin(), r.data.end()));
}

CNetwork::CNetwork() = default;

int64_t CopyDownloadStream(std::istream& in, std::FILE* out, uint64_t expectedSize) {
  Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
  std::vector<char> block(kCopyBlock);
  int64_t total = 0;
  bool failed = false;
  in.read(block.data(), static_cast<std::streamsize>(block.size()));
  std::streamsize got = in.gcount();
  if (got > 0) crc.update(block.data(), static_cast<unsigned>(got));
  if (PumpSaysClosed()) failed = true;
  while (!failed && got > 0) {
    total += got;
    if (!out || std::fwrite(block.data(), 1, static_cast<size_t>(got), out) != static_cast<size_t>(got) ||
        std::ferror(out)) {
      failed = true;
      break;
    }
    if (expectedSize != 0 &&
        !ShowUpdateProgress("download", static_cast<float>(static_cast<double>(total) / double(expectedSize)))) {
      failed = true;
      break;
    }
    if (!in.good()) break;
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    got = in.gcount();
    if (got > 0) crc.update(block.data(), static_cast<unsigned>(got));
  }
  LastDownloadCrc = crc.checksum();
  return failed ? -1 : total;
}

bool OpenDownloadUri(const std::string& localPath, const std::string& url, uint64_t expectedSize, int64_t* received) {
  if (received) *received = 0;
  std::FILE* out = DaDor::NetPrivate_CreateFile(localPath);
  if (!out) return false;
  int64_t total = -1;
  bool endedWell = false;
  // The same GET as the engine's own HTTP client's, within the engine's
  // network time limit (every wait, not the whole transfer), over TLS with
  // the network's verified settings for https; any status but 200 (a
  // redirect too) is an error.
  try {
    if (std::unique_ptr<std::istream> in = DaDor::Net_OpenGet(url, NetworkTimeoutMs(), "Kestrover 1.0")) {
      total = CopyDownloadStream(*in, out, expectedSize);
      // A transfer cut by an error leaves the stream bad, not merely at its end.
      endedWell = !in->bad();
    }
  } catch (const std::exception&) {
    total = -1;
  }
  const bool flushed = std::fflush(out) == 0 && !std::ferror(out);
  const bool closed = std::fclose(out) == 0;
  if (received) *received = total < 0 ? 0 : total;
  if (total < 0 || !endedWell || !flushed || !closed) return false;
  if (expectedSize != 0 && static_cast<uint64_t>(total) != expectedSize) return false;
  return true;
}

bool CNetwork::Download(const std::string& url, const std::string& localPath) {
  std::string local = localPath;
  std::replace(local.begin(), local.end(), '/', '\\');
  const std::string checksumPath = local + ".crc";
  const std::string remotePath = local + ".remote.crc";
  const std::string partPath = local + ".part";

  // The folder is the user's alone (made so when missing); a folder that
  // others can reach, or a link in its place, refuses the download.
  if (!DaDor::NetPrivate_PrepareFolder(FolderOf(local))) return false;

  DaDor::NetPrivate_Remove(remotePath);
  if (!OpenDownloadUri(remotePath, url + ".crc", 0)) {
    // No word from the server: an earlier complete download still serves.
    const DownloadChecksum localSum = ReadDownloadChecksum(checksumPath);
    if (localSum.parsed && DaDor::NetPrivate_IsFile(local)) return true;
    DaDor::NetPrivate_Remove(remotePath);
    return false;
  }
  const DownloadChecksum localSum = ReadDownloadChecksum(checksumPath);
  const DownloadChecksum remoteSum = ReadDownloadChecksum(remotePath);
  if (!remoteSum.parsed) {
    // An error page or other text in place of the checksum: nothing to
    // compare a file with, so nothing is fetched and nothing counts as done.
    DaDor::NetPrivate_Remove(remotePath);
    return false;
  }
  if (localSum.parsed && localSum.crc == remoteSum.crc && localSum.size == remoteSum.size &&
      DaDor::NetPrivate_IsFile(local)) {
    DaDor::NetPrivate_Remove(remotePath);
    return true;
  }

  DaDor::NetPrivate_Remove(partPath);
  int64_t received = 0;
  if (!OpenDownloadUri(partPath, url, remoteSum.size, &received) || LastDownloadCrc != remoteSum.crc) return false;
  // An expected size of 0 skips the size check in the copy: check it here.
  if (static_cast<uint64_t>(received) != remoteSum.size) return false;
  if (!DaDor::NetPrivate_Rename(partPath, local)) return false;
  DaDor::NetPrivate_Remove(checksumPath);
  return DaDor::NetPrivate_Rename(remotePath, checksumPath);
}

std::string UpdateProgressText(float progress) {
  char text[64];
  std::snprintf(text, sizeof text, "%3d \x81\x93 (%d/%d)", PercentOf(progress), 1, 1);
  return text;
}

std::string DownloadProgressText(float progress) {
  char text[64];
  std::snprintf(text, sizeof text, "%-3d\x81\x93", PercentOf(progress));
  return text;
}

void ResetProgressThrottle() { g_drawnOnce = false; }

bool ShowUpdateProgress(const std::string& text, float progress) {
  (void)text;
  const ProgressFrame frame = BeginProgressFrame();
  if (frame != ProgressFrame::Draw) return frame == ProgressFrame::Skip;
  EngineLibrary& lib = Lib();
  const ScreenPoint centre = ProgressCentre();

  const int alpha = std::clamp(255 - g_ringCounter * 255 / 500, 0, 255);
  SetBlendModeCached(0, alpha);
  const float radii[4] = {1.0f, 1.2f, 1.4f, 1.6f};
  const int widths[4] = {8, 4, 2, 1};
  for (int i = 0; i < 4; ++i)
    lib.DrawCircle(centre.x, centre.y, static_cast<int>(static_cast<float>(g_ringCounter) / radii[i]), kPink, 0,
                   widths[i]);
  g_ringCounter += 4;
  if (g_ringCounter > 500) g_ringCounter = 0;

  DrawWaitIndicator(centre.x, centre.y, "update", progress);
  SetBlendModeCached(0, 255);
  DrawOutlinedText(centre.x - 64, centre.y + 64, UpdateProgressText(progress));
  DrawDownloadBar(progress);
  EndProgressFrame();
  return true;
}

bool ShowDownloadProgress(const std::string& animation, float progress) {
  const ProgressFrame frame = BeginProgressFrame();
  if (frame != ProgressFrame::Draw) return frame == ProgressFrame::Skip;
  EngineLibrary& lib = Lib();
  const ScreenPoint centre = ProgressCentre();
  const float r = progress * 600.0f + 164.0f;
  const float grow[5] = {32, 24, 16, 8, 0};
  for (int i = 0; i < 5; ++i)
    lib.DrawCircle(centre.x, centre.y, static_cast<int>(r + grow[i]), i % 2 == 0 ? kPink : 0xFFFFFFu, 1, 1);
  DrawWaitIndicator(centre.x, centre.y, animation, progress);
  SetBlendModeCached(0, 255);
  DrawOutlinedText(centre.x - 8, centre.y + 256, DownloadProgressText(progress));
  EndProgressFrame();
  return true;
}
