/*
 * Passes the engine's file requests on to the platform layer and turns the outcomes into the
 * engine's own statuses and texts. Paths go through unchanged, so resolving a name is left
 * entirely to the platform calls. Nothing is cached between calls: each query asks the file system
 * again, and an answer can be out of date by the time the caller acts on it. Failures come back as
 * return values, with a text where the caller can supply a string for it.
 */
#include "lib/base/host_files.h"

#include <cerrno>
#include <utility>

#include "platform/fs.h"

namespace DaDor {

HostReadResult HostFile_Read(const std::string& pathSjis, uint64_t maxSize) {
  HostReadResult result;
  platform::ReadOutcome read = platform::readRegularFile(pathSjis, maxSize);
  // There is no default case: an error value without a case here would leave the status at its
  // initial Missing.
  switch (read.error) {
    case platform::ReadError::None: result.status = HostReadStatus::Ok; break;
    case platform::ReadError::Missing: result.status = HostReadStatus::Missing; break;
    case platform::ReadError::NotRegular: result.status = HostReadStatus::NotAFile; break;
    case platform::ReadError::TooLarge: result.status = HostReadStatus::TooLarge; break;
    case platform::ReadError::Unreadable: result.status = HostReadStatus::Unreadable; break;
    case platform::ReadError::OutOfMemory: result.status = HostReadStatus::OutOfMemory; break;
    case platform::ReadError::BadName: result.status = HostReadStatus::BadName; break;
  }
  // The data is moved, not copied, and only on Ok. A bad name gets a fixed text, and the other
  // failures get the system's text only when an error number came with them, so `reason` can be
  // empty for a status such as NotAFile.
  if (result.status == HostReadStatus::Ok)
    result.data = std::move(read.data);
  else if (result.status == HostReadStatus::BadName)
    result.reason = "malformed file name";
  else if (result.status != HostReadStatus::Missing && read.systemError != 0)
    result.reason = platform::systemErrorText(read.systemError);
  return result;
}

namespace {
bool WriteWith(platform::FileFlush flush, const std::string& pathSjis, const void* data, size_t size,
               std::string* reason) {
  int error = 0;
  if (platform::writeFileAtomic(pathSjis, data, size, &error, flush)) return true;
  // `reason` is written only on failure; after a success it still holds whatever the caller had in
  // it.
  if (reason) *reason = platform::systemErrorText(error);
  return false;
}
}  // namespace

bool HostFile_WriteAtomic(const std::string& pathSjis, const void* data, size_t size, std::string* reason) {
  return WriteWith(platform::FileFlush::ToDisk, pathSjis, data, size, reason);
}

bool HostFile_WriteRemade(const std::string& pathSjis, const void* data, size_t size, std::string* reason) {
  return WriteWith(platform::FileFlush::Remade, pathSjis, data, size, reason);
}

int HostFile_RemoveStaleTemporaries(const std::string& folderSjis) {
  return platform::removeStaleTemporaries(folderSjis);
}

bool HostFile_Exists(const std::string& pathSjis) {
  if (pathSjis.empty()) return false;
  const platform::FileStat st = platform::statPath(pathSjis);
  // Anything but a folder counts, so a FIFO exists here although HostFile_Read answers NotAFile
  // for it.
  return st.exists && !st.isDirectory;
}

bool HostFile_IsFolder(const std::string& pathSjis) {
  return !pathSjis.empty() && platform::statPath(pathSjis).isDirectory;
}

bool HostFile_IsLink(const std::string& pathSjis) { return !pathSjis.empty() && platform::isSymbolicLink(pathSjis); }

bool HostFile_MakeFolders(const std::string& pathSjis, std::string* reason) {
  // An empty path has nothing to create and succeeds; this must come first, because
  // HostFile_IsFolder is false for an empty path.
  if (pathSjis.empty()) return true;
  int error = 0;
  if (platform::makeDirectories(pathSjis, &error) && HostFile_IsFolder(pathSjis)) return true;
  // With `error` still 0 the creation reported no system error, yet the path is not a folder, so a
  // fixed text stands in.
  if (reason) *reason = error ? platform::systemErrorText(error) : std::string("not a folder");
  return false;
}

bool HostFile_Remove(const std::string& pathSjis) { return !pathSjis.empty() && platform::removeFile(pathSjis); }

bool HostFile_Rename(const std::string& fromSjis, const std::string& toSjis) {
  return platform::renameFile(fromSjis, toSjis);
}

HostMoveStatus HostFile_MoveNoReplace(const std::string& fromSjis, const std::string& toSjis, std::string* reason) {
  int error = 0;
  if (platform::moveFileNoReplace(fromSjis, toSjis, &error)) return HostMoveStatus::Moved;
  // These two outcomes have statuses of their own and leave `reason` untouched; only Failed fills
  // it.
  if (error == EEXIST) return HostMoveStatus::TargetExists;
  if (error == EXDEV) return HostMoveStatus::OtherFileSystem;
  if (reason) *reason = platform::systemErrorText(error);
  return HostMoveStatus::Failed;
}

bool HostFile_RemoveEmptyFolder(const std::string& folderSjis) {
  return !folderSjis.empty() && platform::removeDirectory(folderSjis);
}

std::vector<HostFolderEntry> HostFile_List(const std::string& folderSjis) {
  std::vector<HostFolderEntry> out;
  for (const platform::DirEntry& e : platform::listDirectory(folderSjis))
    out.push_back({e.name, e.stat.isDirectory, e.stat.isLink});
  return out;
}

std::string HostFile_SpecialFolder(HostFolder which) {
  switch (which) {
    case HostFolder::ApplicationData: return platform::specialFolder(platform::SpecialFolder::ApplicationData);
    case HostFolder::Documents: return platform::specialFolder(platform::SpecialFolder::Documents);
    case HostFolder::Temporary: return platform::specialFolder(platform::SpecialFolder::Temporary);
    case HostFolder::Config: return platform::specialFolder(platform::SpecialFolder::Config);
    case HostFolder::Cache: return platform::specialFolder(platform::SpecialFolder::Cache);
  }
  // Reached only by a value outside the enumerators, such as a cast integer.
  return platform::specialFolder(platform::SpecialFolder::Temporary);
}

void HostFile_SetWriteFunction(HostWriteFunction fn) { platform::setRawWriteFunction(std::move(fn)); }

}  // namespace DaDor
