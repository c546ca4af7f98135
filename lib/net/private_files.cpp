// The private folder of downloads and the checked start of a downloaded
// program, over the platform's private folders.
#include <Poco/SHA2Engine.h>

#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include "lib/net/net.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "platform/private_folder.h"
#include "platform/text.h"

namespace DaDor {

namespace {

// The one starter that Net_SetProgramStarter writes and Net_StartProgram reads. It is built empty
// on first use, so no other static can reach it before it exists.
NetProgramStarter& Starter() {
  static NetProgramStarter starter;
  return starter;
}

// Callers that want no reason pass null, as NetPrivate_IsFile does, so every reason in this code
// goes through here.
void SetWhy(std::string* why, const std::string& text) {
  if (why) *why = text;
}

// The platform gives its reasons in UTF-8 (paths included); the engine
// shows Shift-JIS. Collects a reason and hands it over converted.
class SjisReason {
 public:
  explicit SjisReason(std::string* out) : out_(out) {}
  // Runs on every way out of the function, early returns included, so no return has to convert by
  // hand. With no reason collected the caller's string keeps what it held.
  ~SjisReason() {
    if (out_ && !text_.empty()) *out_ = platform::utf8ToSjis(text_);
  }
  // A copy would deliver the same reason a second time from its own destructor.
  SjisReason(const SjisReason&) = delete;
  SjisReason& operator=(const SjisReason&) = delete;
  std::string* get() { return &text_; }

 private:
  std::string* out_;
  std::string text_;
};

// A native folder (with a trailing '/') and a file name in it.
struct NativeFile {
  std::string folder;
  std::string name;
};

// Cuts surplus slashes and adds exactly one, so "/data/dl" and "/data/dl//" both give "/data/dl/".
// That is the form SplitNative gives a folder, and Net_StartProgram compares the two as text.
std::optional<std::string> NativeFolder(const std::string& folderSjis) {
  auto native = platform::toNativePath(folderSjis);
  if (!native || native->empty()) return std::nullopt;
  while (native->size() > 1 && native->back() == '/') native->pop_back();
  return *native + "/";
}

// Cuts at the last slash: "/data/dl/a.bin" gives "/data/dl/" and "a.bin". A path without a slash,
// or with nothing after it, names no file and is refused. The name therefore never holds a slash.
std::optional<NativeFile> SplitNative(const std::string& pathSjis) {
  const auto native = platform::toNativePath(pathSjis);
  if (!native) return std::nullopt;
  const size_t slash = native->rfind('/');
  if (slash == std::string::npos || slash + 1 >= native->size()) return std::nullopt;
  return NativeFile{native->substr(0, slash + 1), native->substr(slash + 1)};
}

// Fills *file before opening the folder, and leaves it untouched when the path cannot be split.
// Null means failure, with the reason in why when one is wanted.
std::unique_ptr<platform::PrivateFolder> OpenFolderOf(const std::string& pathSjis, NativeFile* file, std::string* why) {
  const auto split = SplitNative(pathSjis);
  if (!split) {
    SetWhy(why, "not a file name: " + platform::sjisToUtf8(pathSjis));
    return nullptr;
  }
  *file = *split;
  return platform::openPrivateFolder(split->folder, why);
}

std::string Hex(const Poco::DigestEngine::Digest& digest) { return Poco::DigestEngine::digestToHex(digest); }

}  // namespace

bool NetPrivate_PrepareFolder(const std::string& folderSjis, std::string* whySjis) {
  SjisReason reason(whySjis);
  std::string* why = reason.get();
  const auto folder = NativeFolder(folderSjis);
  if (!folder) {
    SetWhy(why, "not a folder name: " + platform::sjisToUtf8(folderSjis));
    return false;
  }
  // Only the success of the opening counts; the folder object is dropped at once, and later calls
  // open the folder again by path.
  return platform::openPrivateFolder(*folder, why) != nullptr;
}

std::FILE* NetPrivate_CreateFile(const std::string& pathSjis, std::string* whySjis) {
  SjisReason reason(whySjis);
  std::string* why = reason.get();
  NativeFile file;
  auto folder = OpenFolderOf(pathSjis, &file, why);
  // The folder object ends with this return, while the file passes to the caller, who has to close
  // it.
  return folder ? folder->createFile(file.name, why) : nullptr;
}

HostReadResult NetPrivate_ReadFile(const std::string& pathSjis, uint64_t maxSize) {
  HostReadResult result;
  NativeFile file;
  auto folder = OpenFolderOf(pathSjis, &file, &result.reason);
  if (!folder) {
    result.status = HostReadStatus::Unreadable;
    return result;
  }
  // Asked before opening, so that an absent file is reported as Missing and not as Unreadable.
  // Missing carries no reason text.
  if (!folder->isFile(file.name)) {
    result.status = HostReadStatus::Missing;
    result.reason.clear();
    return result;
  }
  auto held = folder->openFile(file.name, &result.reason);
  if (!held) {
    result.status = HostReadStatus::Unreadable;
    return result;
  }
  char block[8192];
  for (;;) {
    const long n = held->read(block, sizeof block);
    if (n < 0) {
      result.status = HostReadStatus::Unreadable;
      result.reason = folder->path() + file.name + ": read error";
      // What was read so far is dropped, so a failed read never hands over part of a file.
      result.data.clear();
      return result;
    }
    if (n == 0) break;
    // Tested before the block is added, so data never grows past maxSize. With a limit of 10000
    // and 8192 bytes held, 1808 more still fit and 1809 give TooLarge.
    if (result.data.size() + static_cast<uint64_t>(n) > maxSize) {
      result.status = HostReadStatus::TooLarge;
      result.data.clear();
      return result;
    }
    result.data.insert(result.data.end(), block, block + n);
  }
  result.status = HostReadStatus::Ok;
  return result;
}

// False also when the path cannot be split or its folder cannot be opened.
bool NetPrivate_IsFile(const std::string& pathSjis) {
  NativeFile file;
  auto folder = OpenFolderOf(pathSjis, &file, nullptr);
  return folder && folder->isFile(file.name);
}

bool NetPrivate_Remove(const std::string& pathSjis) {
  NativeFile file;
  auto folder = OpenFolderOf(pathSjis, &file, nullptr);
  return folder && folder->remove(file.name);
}

bool NetPrivate_Rename(const std::string& fromSjis, const std::string& toSjis) {
  NativeFile from;
  auto folder = OpenFolderOf(fromSjis, &from, nullptr);
  const auto to = SplitNative(toSjis);
  // Renames only within one folder, since both names go to the same folder object. The folders are
  // compared as native text, so two spellings of one folder count as different.
  return folder && to && to->folder == from.folder && folder->rename(from.name, to->name);
}

std::string Net_Sha256Hex(const void* data, size_t size) {
  Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    // Pieces of at most 1 GiB keep the cast to unsigned lossless: 2.5 GiB goes in as 1, 1 and 0.5
    // GiB. A size of 0 skips the loop and gives the digest of empty input.
    const size_t n = size > (1u << 30) ? (1u << 30) : size;
    sha.update(p, static_cast<unsigned>(n));
    p += n;
    size -= n;
  }
  return Hex(sha.digest());
}

std::string Net_ParseSha256(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  std::string sum;
  // The limit lets a 65th digit in on purpose: a longer run then ends with 65 digits and fails the
  // length test, where stopping at 64 would need a separate check. Lower case matches what Hex
  // returns.
  while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) && sum.size() <= 64)
    sum += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
  if (sum.size() != 64) return std::string();
  // After the digits: the end, or blanks (and what sha256sum writes after
  // them, a file name).
  if (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) return std::string();
  return sum;
}

NetStartResult Net_StartProgram(const std::string& programSjis, const std::string& folderSjis,
                                const std::string& expectedSha256, std::string* whySjis) {
  SjisReason reason(whySjis);
  std::string* why = reason.get();
  // Parsed before any folder is opened, so without a usable sum nothing is touched and nothing can
  // start.
  const std::string expected = Net_ParseSha256(expectedSha256);
  if (expected.empty()) {
    SetWhy(why, "no SHA-256 to check the program against");
    return NetStartResult::BadSum;
  }
  const auto folderPath = NativeFolder(folderSjis);
  NativeFile file;
  auto folder = OpenFolderOf(programSjis, &file, why);
  if (!folder) return NetStartResult::BadFolder;
  // The program must lie directly in the folder: for "/data/dl/", a program in "/data/dl/sub/" is
  // refused.
  if (!folderPath || *folderPath != file.folder) {
    SetWhy(why, file.folder + file.name + ": not in the folder " + platform::sjisToUtf8(folderSjis));
    return NetStartResult::BadFolder;
  }
  // Stays open from the hashing to the start, and startProgram gets this same object, so the start
  // is tied to the file whose bytes were summed and not just to its name.
  auto held = folder->openFile(file.name, why);
  if (!held) return NetStartResult::BadFile;

  Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
  std::vector<char> block(65536);
  for (;;) {
    const long n = held->read(block.data(), block.size());
    if (n < 0) {
      SetWhy(why, file.folder + file.name + ": read error");
      return NetStartResult::BadFile;
    }
    if (n == 0) break;
    sha.update(block.data(), static_cast<unsigned>(n));
  }
  const std::string actual = Hex(sha.digest());
  if (actual != expected) {
    SetWhy(why, file.folder + file.name + ": SHA-256 " + actual + ", expected " + expected);
    return NetStartResult::SumMismatch;
  }
  // A starter that was set replaces only the last step; the folder and sum checks above have
  // already passed. It gets the Shift-JIS paths as the caller gave them.
  if (Starter()) {
    if (Starter()(programSjis, folderSjis)) return NetStartResult::Started;
    SetWhy(why, "the program was not started");
    return NetStartResult::Failed;
  }
  // Only a result above 0 counts as started.
  return folder->startProgram(*held, file.folder + file.name, why) > 0 ? NetStartResult::Started
                                                                       : NetStartResult::Failed;
}

// Replaces the starter for all later calls; an empty one brings back the platform's own start.
void Net_SetProgramStarter(NetProgramStarter starter) { Starter() = std::move(starter); }

bool Net_AskYesNo(const std::string& titleSjis, const std::string& textSjis) {
  return platform::askYesNo(titleSjis, textSjis);
}

}  // namespace DaDor
