// The read marks on disk: one file, "zorbe.read" in the save folder, read
// when the scenario is loaded and written at every save and at the end of
// the run. An earlier version wrote its end-of-run copy under another name
// and never read it back; that file is merged in once and then removed.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/default_settings.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "lib/base/host_files.h"
#include "lib/base/player_text.h"
#include "script/adv_script.h"

namespace {

// The read marks cannot be read: they are kept, and read text is not
// remembered in this run.
std::string DescribeFailure(const DaDor::HostReadResult& read) {
  switch (read.status) {
    case DaDor::HostReadStatus::NotAFile: return "not a file";
    default: return read.reason;
  }
}

}  // namespace

void CAdvScript::LoadReadMarks() {
  if (!ReadMarks || ReadMarksSize <= 0) return;
  std::string folder = host_->SaveFolder();
  if (folder.empty()) folder = SaveBasePath;
  readMarksLoaded_ = true;
  readMarksBlocked_ = false;
  oldReadMarksMerged_ = false;
  if (folder.empty()) return;
  const size_t size = static_cast<size_t>(ReadMarksSize);

  // Never more than the marks of this text are read: a larger file is of
  // another scenario, whatever its size.
  const std::string path = folder + kReadMarkFile;
  const DaDor::HostReadResult marks = DaDor::HostFile_Read(path, size);
  switch (marks.status) {
    case DaDor::HostReadStatus::Ok:
      if (marks.data.size() == size) {
        std::memcpy(ReadMarks, marks.data.data(), size);
        break;
      }
      KeepWrongSizedReadMarks(path, std::to_string(marks.data.size()) + " bytes, not " + std::to_string(size));
      break;
    case DaDor::HostReadStatus::Missing: break;
    case DaDor::HostReadStatus::TooLarge:
      KeepWrongSizedReadMarks(path, "larger than the " + std::to_string(size) + " bytes of this scenario's marks");
      break;
    default:
      // The player's marks are there but out of reach: say so once, and
      // never write fresh marks over them.
      readMarksBlocked_ = true;
      Lib().MessageBox(EngineLibrary::BoxKind::Information,
                       DaDor::PlayerText_Get(DaDor::PlayerText::ReadMarksUnreadable) + "\n" +
                           FileFailureLine(path, DescribeFailure(marks)));
      break;
  }

  // The earlier name: marks of runs that ended without a save.
  const std::string oldPath = folder + kOldReadMarkFile;
  const DaDor::HostReadResult old = DaDor::HostFile_Read(oldPath, size);
  if (old.status == DaDor::HostReadStatus::Ok && old.data.size() == size) {
    for (size_t i = 0; i < size; ++i) ReadMarks[i] |= old.data[i];
    oldReadMarksMerged_ = true;
  }
}

// Marks of the wrong size (damaged, or of another scenario) are not this
// text's: every line starts unread, and the file is kept aside
// ("zorbe.read.bad", ".bad.2", ...) and the player told once, rather than
// written over at the next save. One that cannot be moved is not written
// over either.
void CAdvScript::KeepWrongSizedReadMarks(const std::string& path, const std::string& why) {
  const std::string kept = KeepRejectedFile(path);
  if (kept.empty()) readMarksBlocked_ = true;
  Lib().MessageBox(EngineLibrary::BoxKind::Information, DaDor::PlayerText_Get(DaDor::PlayerText::ReadMarksDamaged) +
                                                            "\n" + FileFailureLine(path, why) +
                                                            (kept.empty() ? "" : "\n-> " + DisplayPath(kept)));
}

bool CAdvScript::WriteReadMarks() {
  if (!ReadMarks || !readMarksLoaded_ || readMarksBlocked_) return false;
  std::string folder = host_->SaveFolder();
  if (folder.empty()) folder = SaveBasePath;
  if (folder.empty()) return false;
  const std::string path = folder + kReadMarkFile;
  std::string reason;
  if (!DaDor::HostFile_WriteAtomic(path, ReadMarks, static_cast<size_t>(ReadMarksSize), &reason)) {
    Lib().MessageBox(EngineLibrary::BoxKind::Error, FileWriteErrorMessage(path, reason));
    return false;
  }
  if (oldReadMarksMerged_) {
    // Everything it held is kept under the one name now.
    DaDor::HostFile_Remove(folder + kOldReadMarkFile);
    oldReadMarksMerged_ = false;
  }
  return true;
}

bool CAdvScript::FinishConfirmedSave() { return !MessageWindow || MessageWindow->FinishConfirmedSave(); }

void CAdvScript::StoreLastingProgress() {
  WriteReadMarks();
  // Before the loader gave the script the player's flags (a run whose
  // scenario could not be loaded), GLOBAL(i) are zeros: storing them would
  // wipe the player's progress.
  if (globalFlagsLoaded_) StoreGlobalFlags();
}
