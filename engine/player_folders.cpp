#include "engine/player_folders.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/path_util.h"
#include "lib/base/host_files.h"
#include "lib/base/library.h"

namespace {

constexpr char kSaveDataFolder[] = "SaveData/";

// The files of the save folder itself that belong to the player, and where
// they go: the settings file to the settings folder, the rest to the data
// folder. Copies kept aside by an earlier run (".bad", ".bad.2", ...) go
// with them.
struct KnownFile {
  const char* name;
  bool settings;
};
constexpr KnownFile kKnownFiles[] = {
    {"zorbe.ini", true},
    {"zorbe.global", false},
    {"zorbe.read", false},
    {"kestrover.mfl", false},
};

bool FolderNameStartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Where a file of the save folder goes ("" when it is not the player's).
const KnownFile* KnownFileOf(const std::string& name) {
  for (const KnownFile& k : kKnownFiles)
    if (name == k.name || FolderNameStartsWith(name, std::string(k.name) + ".bad")) return &k;
  return nullptr;
}

struct Move {
  std::string from, to;
  bool copied = false;  // between file systems: the earlier file goes at the end
  bool done = false;
};

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}

bool Exists(const std::string& path) { return DaDor::HostFile_Exists(path) || DaDor::HostFile_IsFolder(path); }

// An earlier folder reached through a symbolic link (the folder itself or a
// folder above it that the new place does not share) is someone else's: its
// files are never taken. A link the new place goes through too (the player
// put the program's folder elsewhere) is the player's own.
bool ReachedThroughLink(const std::string& folder, const std::string& newPlace) {
  size_t shared = 0;
  while (shared < folder.size() && shared < newPlace.size() && folder[shared] == newPlace[shared]) ++shared;
  const size_t from = folder.rfind('/', shared == 0 ? 0 : shared - 1);
  for (size_t end = folder.find('/', from == std::string::npos ? 0 : from + 1); end != std::string::npos;
       end = folder.find('/', end + 1))
    if (end > 0 && DaDor::HostFile_IsLink(folder.substr(0, end))) return true;
  return DaDor::HostFile_IsLink(folder);
}

// How deep below the earlier cache folder its files are looked for.
constexpr int kMaxCacheDepth = 16;

// Puts back what was moved so far.
void Undo(std::vector<Move>& moves, const FileMove& move) {
  for (Move& m : moves) {
    if (!m.done) continue;
    if (m.copied)
      DaDor::HostFile_Remove(m.to);
    else
      move(m.to, m.from, nullptr);
    m.done = false;
  }
}

// Copies a file whose new place is on another file system; the earlier file
// stays until every move has been made.
bool CopyFile(const Move& m, std::string* reason) {
  const DaDor::HostReadResult read = DaDor::HostFile_Read(m.from);
  if (read.status != DaDor::HostReadStatus::Ok) {
    *reason = read.reason.empty() ? "cannot be read" : read.reason;
    return false;
  }
  if (Exists(m.to)) {
    *reason = "a file of that name is there already";
    return false;
  }
  return DaDor::HostFile_WriteAtomic(m.to, read.data.data(), read.data.size(), reason);
}

// The folder above a nested save folder (".../zorbe/zorbe/" above
// ".../zorbe/zorbe/sample/") goes too once it is empty.
void RemoveEmptyDoubleEngineFolder(const std::string& folder) {
  std::string parent = folder;
  if (!parent.empty() && parent.back() == '/') parent.pop_back();
  parent = parent.substr(0, parent.find_last_of('/') + 1);
  const std::string twice = std::string("/") + kEngineFolderName + "/" + kEngineFolderName + "/";
  if (parent.size() > twice.size() && parent.compare(parent.size() - twice.size(), twice.size(), twice) == 0)
    DaDor::HostFile_RemoveEmptyFolder(parent);
}

}  // namespace

std::string SaveFolderPart(const std::string& saveFolderSjis) {
  std::string out, component;
  auto flush = [&] {
    if (!component.empty() && component != ".") out += component + "/";
    component.clear();
  };
  WalkPathCharacters(
      saveFolderSjis, [&component](std::string_view character) { component += character; }, flush);
  flush();
  return out;
}

std::string GameFolderPart(const std::string& saveFolderSjis) {
  const std::string part = SaveFolderPart(saveFolderSjis);
  const std::string engine = std::string(kEngineFolderName) + "/";
  // A save folder that starts with the engine's name is the engine's
  // folder already: "\\zorbe\\sample\\" -> "zorbe/sample/", not "zorbe/zorbe/sample/".
  return FolderNameStartsWith(part, engine) ? part : engine + part;
}

PlayerFolders PlayerFoldersFor(const std::string& saveFolderSjis) {
  using DaDor::HostFile_SpecialFolder;
  using DaDor::HostFolder;
  const std::string game = GameFolderPart(saveFolderSjis);
  const std::string config = WithSlash(HostFile_SpecialFolder(HostFolder::Config));
  const std::string data = WithSlash(HostFile_SpecialFolder(HostFolder::ApplicationData));
  const std::string cache = WithSlash(HostFile_SpecialFolder(HostFolder::Cache));
  PlayerFolders f;
  f.settings = config + game;
  f.data = data + game;
  f.cache = cache + game;
  f.earlier = data + SaveFolderPart(saveFolderSjis);
  const std::string part = SaveFolderPart(saveFolderSjis);
  if (game == part) {
    const std::string nested = std::string(kEngineFolderName) + "/" + part;
    f.nestedSettings = config + nested;
    f.nestedData = data + nested;
    f.nestedCache = cache + nested;
  }
  return f;
}

namespace {

// Carries out one layout's moves: nothing when a new place is taken
// already; else the new folders are made and every file moved, or, when one
// cannot be, every move so far undone. `emptied` are the earlier folders
// removed once empty (never one of `keep`, the new places).
EarlierFilesMove Carry(std::vector<Move> moves, const std::vector<std::string>& newFolders,
                       const std::vector<std::string>& emptied, const std::vector<std::string>& keep,
                       const FileMove& move, EarlierFilesMove result) {
  if (moves.empty()) return result;
  result.files = static_cast<int>(moves.size());

  // The new places hold the player's files already (a later version ran):
  // the earlier ones are not merged over them.
  for (const Move& m : moves)
    if (Exists(m.to)) {
      result.outcome = EarlierFilesMove::Outcome::LeftBehind;
      return result;
    }

  auto fail = [&](const std::string& why) {
    Undo(moves, move);
    result.outcome = EarlierFilesMove::Outcome::Failed;
    result.reason = why;
    return result;
  };
  for (const std::string& folder : newFolders) {
    std::string why;
    if (!DaDor::HostFile_MakeFolders(folder, &why)) return fail(FileFailureLine(folder, why));
  }
  for (Move& m : moves) {
    std::string why;
    switch (move(m.from, m.to, &why)) {
      case DaDor::HostMoveStatus::Moved: m.done = true; break;
      case DaDor::HostMoveStatus::TargetExists:
        return fail(FileFailureLine(m.to, "a file of that name is there already"));
      case DaDor::HostMoveStatus::OtherFileSystem:
        m.copied = true;
        if (!CopyFile(m, &why)) return fail(FileFailureLine(m.to, why));
        m.done = true;
        break;
      case DaDor::HostMoveStatus::Failed: return fail(FileFailureLine(m.from, why));
    }
  }
  // Every file has its new place: the copied ones' earlier files go now,
  // and the folders they leave empty (never the new places themselves).
  for (const Move& m : moves)
    if (m.copied) DaDor::HostFile_Remove(m.from);
  for (const std::string& folder : emptied)
    if (!folder.empty() && std::find(keep.begin(), keep.end(), folder) == keep.end() &&
        DaDor::HostFile_RemoveEmptyFolder(folder))
      RemoveEmptyDoubleEngineFolder(folder);
  result.outcome = EarlierFilesMove::Outcome::Moved;
  return result;
}

// Moves the player's files of one earlier layout: the settings files found
// in `settingsFrom`, the progress files and the save slots found in
// `dataFrom` (a file already in its place stays as it is).
EarlierFilesMove MoveFrom(const std::string& settingsFrom, const std::string& dataFrom, const PlayerFolders& folders,
                          const FileMove& move) {
  EarlierFilesMove result;
  result.settingsFrom = settingsFrom;
  result.dataFrom = dataFrom;
  std::vector<Move> moves;
  auto add = [&moves](const std::string& from, const std::string& to) {
    if (from != to) moves.push_back({from, to});
  };
  const bool oneFolder = settingsFrom == dataFrom;  // the earliest layout held both kinds
  std::vector<std::string> emptied;                 // the earlier folders looked into, removed once empty
  for (int kind = 0; kind < (oneFolder ? 1 : 2); ++kind) {
    const std::string& folder = kind == 0 ? settingsFrom : dataFrom;
    if (folder.empty() || !DaDor::HostFile_IsFolder(folder) ||
        ReachedThroughLink(folder, kind == 0 && !oneFolder ? folders.settings : folders.data))
      continue;
    emptied.push_back(folder);
    for (const DaDor::HostFolderEntry& e : DaDor::HostFile_List(folder)) {
      if (e.isFolder || e.isLink) continue;
      const KnownFile* k = KnownFileOf(e.name);
      if (k && (oneFolder || k->settings == (kind == 0)))
        add(folder + e.name, (k->settings ? folders.settings : folders.data) + e.name);
    }
  }
  const std::string earlierSlots = dataFrom + kSaveDataFolder;
  const std::string slots = folders.data + kSaveDataFolder;
  if (!dataFrom.empty() && DaDor::HostFile_IsFolder(earlierSlots) && !ReachedThroughLink(earlierSlots, slots)) {
    emptied.insert(emptied.begin(), earlierSlots);
    for (const DaDor::HostFolderEntry& e : DaDor::HostFile_List(earlierSlots))
      if (!e.isFolder && !e.isLink) add(earlierSlots + e.name, slots + e.name);
  }
  return Carry(std::move(moves), {folders.settings, folders.data, slots}, emptied,
               {slots, folders.settings, folders.data}, move, result);
}

// Every file below `folder` (its subfolders' files by their path below it),
// and the subfolders, deepest first. Symbolic links are neither moved nor
// followed (they stay, and so does the folder that holds them), and nothing
// deeper than kMaxCacheDepth is looked at.
void ListBelow(const std::string& folder, const std::string& below, int depth, std::vector<std::string>& files,
               std::vector<std::string>& subfolders) {
  for (const DaDor::HostFolderEntry& e : DaDor::HostFile_List(folder + below)) {
    if (e.isLink) continue;
    // A lock file left by a copy killed while it used this cache is no file
    // of the player's (and one is in the new place already).
    if (below.empty() && e.name == DaDor::kFolderLockFileName) continue;
    if (!e.isFolder) {
      files.push_back(below + e.name);
      continue;
    }
    if (depth >= kMaxCacheDepth) continue;
    ListBelow(folder, below + e.name + "/", depth + 1, files, subfolders);
    subfolders.push_back(below + e.name + "/");
  }
}

// The nested layout's cache: every file below it to the same place below
// the new cache folder.
EarlierFilesMove MoveCache(const PlayerFolders& folders, const FileMove& move) {
  EarlierFilesMove result;
  result.cacheFrom = folders.nestedCache;
  if (folders.nestedCache.empty() || !DaDor::HostFile_IsFolder(folders.nestedCache) ||
      ReachedThroughLink(folders.nestedCache, folders.cache))
    return result;
  std::vector<std::string> files, subfolders;
  ListBelow(folders.nestedCache, "", 1, files, subfolders);
  std::vector<Move> moves;
  moves.reserve(files.size());
  std::vector<std::string> newFolders = {folders.cache}, emptied;
  for (const std::string& f : files) moves.push_back({folders.nestedCache + f, folders.cache + f});
  for (const std::string& sub : subfolders) {
    newFolders.push_back(folders.cache + sub);
    emptied.push_back(folders.nestedCache + sub);
  }
  std::reverse(newFolders.begin() + 1, newFolders.end());  // a folder before the ones in it
  emptied.push_back(folders.nestedCache);
  return Carry(std::move(moves), newFolders, emptied, {folders.cache}, move, result);
}

}  // namespace

std::vector<EarlierFilesMove> MoveEarlierFiles(const PlayerFolders& folders, const FileMove& given) {
  const FileMove move = given ? given : [](const std::string& from, const std::string& to, std::string* reason) {
    return DaDor::HostFile_MoveNoReplace(from, to, reason);
  };
  std::vector<EarlierFilesMove> done;
  // The most recent layout first; a failed move leaves the next alone (the
  // run goes on in the place that failed).
  bool failed = false;
  if (!folders.nestedSettings.empty()) {
    done.push_back(MoveFrom(folders.nestedSettings, folders.nestedData, folders, move));
    failed = done.back().outcome == EarlierFilesMove::Outcome::Failed;
  }
  if (!failed && !folders.earlier.empty()) done.push_back(MoveFrom(folders.earlier, folders.earlier, folders, move));
  // The cache goes its own way, and says so only when it had files.
  EarlierFilesMove cache = MoveCache(folders, move);
  if (cache.outcome != EarlierFilesMove::Outcome::Nothing) done.push_back(std::move(cache));
  return done;
}
