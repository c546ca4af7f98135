// The system-screen commands: the settings screen (CONFIGSYSTEM and the
// menus' settings buttons) and the gallery, scene and medal tables.
//
// The tables have fixed sizes (256 gallery entries, 128 scene entries, 100
// medals): a statement naming an entry outside them is reported through the
// script's error report and ignored, so nothing outside a table is written.
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "engine/game_data.h"
#include "engine/global_flag.h"
#include "engine/path_util.h"
#include "script/adv_script.h"
#include "script/keywords.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// Adds to the entry without clearing it, so a caller that wants to replace the pictures must clear
// them first. Each name is taken by value, so lower-casing it leaves the caller's list as it was.
void AppendPictures(CGlobalFlag::GalleryEntry& entry, const std::vector<std::string>& pictures) {
  for (std::string p : pictures) {
    // In Shift-JIS the second byte of a character can equal an ASCII capital, so a plain
    // byte-by-byte lower-casing here could change a double-byte character.
    ToLowerSjis(p);
    entry.pictures.push_back(std::move(p));
  }
}

}  // namespace

// Ties each token to its handler, argument pattern and help text. Several tokens share one
// handler, which tells them apart by the token it is passed, so a new row for a shared handler
// also needs a case there or it falls into the default. The table is static, so the returned span
// stays valid after the call.
std::span<const CAdvScript::Command> CAdvScript::SystemScreenCommands() {
  static constexpr Command kTable[] = {
      // ---- Galleries ----
      {TK_GALLERYSYSTEM, &CAdvScript::StmtGallery, "", "Opens the picture gallery; the script waits until it closes"},
      {TK_GALLERYOPEN, &CAdvScript::StmtGallery, "", "Opens the gallery over the scene and keeps it"},
      {TK_GALLERYCLOSE, &CAdvScript::StmtGallery, "", "Closes the gallery GALLERYOPEN opened"},
      {TK_SETGALLERYDATAALL, &CAdvScript::StmtSystemScreenTables, "file:text, [file:text]...",
       "Fills the gallery entries from the first on, one picture each"},
      {TK_SETGALLERYDATA, &CAdvScript::StmtSystemScreenTables, "entry:int, file:text, [file:text]...",
       "Sets the pictures of one gallery entry"},
      {TK_ADDGALLERYDATA, &CAdvScript::StmtSystemScreenTables, "file:text, [file:text]...",
       "Sets the pictures of the next gallery entry"},
      {TK_RESETGALLERYDATA, &CAdvScript::StmtSystemScreenTables, "", "Empties the gallery"},
      // ---- Scenes ----
      {TK_SCENEREPLAYSYSTEM, &CAdvScript::StmtSceneCommand, "",
       "Opens the scene replay list; the script waits until it closes"},
      {TK_SETSCENEREPLAYDATAALL, &CAdvScript::StmtSystemScreenTables,
       "label:text, file:text, [label:text, file:text]...", "Adds scenes (label and thumbnail) to the replay list"},
      {TK_ADDSCENEDATA, &CAdvScript::StmtSystemScreenTables, "label:text, file:text",
       "Adds one scene to the replay list"},
      {TK_RESETSCENEDATA, &CAdvScript::StmtSystemScreenTables, "", "Empties the replay list"},
      {TK_SCENEOPEN, &CAdvScript::StmtSceneCommand, "name:label", "Opens the scene list over the scene and keeps it"},
      {TK_SCENECLOSE, &CAdvScript::StmtSceneCommand, "", "Closes the scene list"},
      {TK_SCENE, &CAdvScript::StmtSceneCommand, "name:text", "Marks where a scene starts, seen from now on"},
      {TK_SCENEEND, &CAdvScript::StmtSceneCommand, "", "Marks where a scene ends (a replay returns here)"},
      {TK_GETSCENEREPLAY, &CAdvScript::StmtSceneCommand, "variable:variable",
       "Sets a variable to 1 while a scene replay runs, else 0"},
      {TK_AUTOLOADSYSTEM, &CAdvScript::StmtSceneCommand, "", "Loads the autosave when there is one"},
      {TK_PLAYEND, &CAdvScript::StmtSceneCommand, "", "Ends the script for this run"},
      // ---- Medals ----
      {TK_MEDALOPEN, &CAdvScript::StmtSceneCommand, "", "Opens the medal list over the scene and keeps it"},
      {TK_MEDALCLOSE, &CAdvScript::StmtSceneCommand, "", "Closes the medal list"},
      {TK_RESETMEDALDATA, &CAdvScript::StmtSystemScreenTables, "", "No effect (the medals come from the settings)"},
      {TK_ADDMEDALDATA, &CAdvScript::StmtSystemScreenTables, "text:text, [text:text]...",
       "Read and passed over (the medals come from the settings)"},
      {TK_GETMEDALNUMBER, &CAdvScript::StmtSystemScreenTables, "variable:variable",
       "Sets a variable to the number of medals won"},
      {TK_MEDALHOLDER, &CAdvScript::StmtPassOver, "", "No effect"},
  };
  return kTable;
}

// Returns false when there is no presentation or it creates no screen. A requested thumbnail is
// captured before the screen is created, and it stays captured even if the creation then fails.
bool CAdvScript::OpenSettingsScreen(const std::string& mode, Thumbnail thumbnail) {
  if (thumbnail == Thumbnail::Capture)
    if (CGameData* data = GameData ? GameData : TheGameData) data->CaptureThumbnail();
  return presentation_ && presentation_->CreateSettingsScreen(mode) != nullptr;
}

// A comma-separated list of strings that may break after a comma; it ends
// at the first token after a string that is not a comma (a line end after
// a string is passed over).
std::vector<std::string> CAdvScript::ReadStringList(const char* name) {
  std::vector<std::string> out;
  // A made-up comma lets the first string go through the same loop as the later ones, so the list
  // has at least one element.
  CurrentToken = ',';
  while (CurrentToken == ',') {
    GetToken();
    // A line feed token leaves TokenText empty, so this second read steps over one line break
    // after a comma.
    if (TokenText[0] == '\0') GetToken();
    TellArgumentRead(name, ArgKind::Text);
    // The text must be copied now, since the next GetToken overwrites TokenText.
    out.emplace_back(TokenText);
    GetToken();
    if (CurrentToken == TK_LINE_END) GetToken();
  }
  return out;
}

// Fills, empties or counts the tables in the global flags. Arguments are read before flags is
// tested for null, so the reader ends at the same place whether or not the tables exist. Cases
// that read a list return Exit::Poll because the token after the list is already current.
CAdvScript::Exit CAdvScript::StmtSystemScreenTables(int32_t token) {
  CGlobalFlag* flags = host_->GlobalFlags();
  switch (token) {
    case TK_SETGALLERYDATAALL: {
      const std::vector<std::string> list = ReadStringList("file");
      if (!flags) return Exit::Poll;
      for (size_t k = 0; k < list.size(); ++k) {
        // The list index is also the entry index. With 256 entries, the 257th name (k = 256) is
        // reported once and ends the loop; the first 256 stay stored.
        if (k >= static_cast<size_t>(CGlobalFlag::kGalleryEntries)) {
          ReportError(kMsgOutOfRange);
          break;
        }
        AppendPictures(flags->GalleryEntries[k], {list[k]});
        // GalleryEntryMax is the highest index filled, not a count: three names give 2. The max
        // keeps a higher mark set earlier.
        flags->GalleryEntryMax = std::max(flags->GalleryEntryMax, static_cast<int32_t>(k));
      }
      return Exit::Poll;
    }
    case TK_SETGALLERYDATA:
    case TK_ADDGALLERYDATA: {
      // ADDGALLERYDATA uses this running index; SETGALLERYDATA replaces n with its own number and
      // leaves the running index alone.
      int n = GalleryAddIndex;
      // The list follows the comma after the number.
      if (token == TK_SETGALLERYDATA) n = ScriptArgs(*this, ArgSeparator::Skipped).Int("entry");
      // The names are read before the range check, so a rejected statement still consumes its
      // whole list and the strings are not left for the next statement.
      const std::vector<std::string> list = ReadStringList("file");
      // Moves on even if the entry is then rejected. After a reset, three ADDGALLERYDATA
      // statements go to entries 0, 1 and 2.
      if (token == TK_ADDGALLERYDATA) ++GalleryAddIndex;
      if (n < 0 || n >= CGlobalFlag::kGalleryEntries) {
        ReportError(kMsgOutOfRange);
        return Exit::Poll;
      }
      if (!flags) return Exit::Poll;
      CGlobalFlag::GalleryEntry& entry = flags->GalleryEntries[static_cast<size_t>(n)];
      // Makes this a replacement, where SETGALLERYDATAALL adds to what an entry holds.
      entry.pictures.clear();
      AppendPictures(entry, list);
      flags->GalleryEntryMax = std::max(flags->GalleryEntryMax, n);
      return Exit::Poll;
    }
    case TK_RESETGALLERYDATA:
      // The next ADDGALLERYDATA starts again at entry 0, even when there are no global flags to
      // empty.
      GalleryAddIndex = 0;
      if (flags) {
        for (CGlobalFlag::GalleryEntry& e : flags->GalleryEntries) e.pictures.clear();
        flags->GalleryEntryMax = 0;
      }
      return NextTokenExit();
    case TK_SETSCENEREPLAYDATAALL:
    case TK_ADDSCENEDATA: {
      // label, file [, label, file]... (ADDSCENEDATA: one pair).
      std::vector<std::pair<std::string, std::string>> pairs;
      // The body runs once for either token; only SETSCENEREPLAYDATAALL goes round again on a
      // comma. All pairs are collected before the first is stored.
      do {
        GetToken();
        TellArgumentRead("label", ArgKind::Text);
        std::string label = TokenText;
        GetToken();  // the comma
        GetToken();
        TellArgumentRead("file", ArgKind::Text);
        std::string file = TokenText;
        pairs.emplace_back(std::move(label), std::move(file));
        GetToken();
        if (CurrentToken == TK_LINE_END) GetToken();
      } while (token == TK_SETSCENEREPLAYDATAALL && CurrentToken == ',');
      if (!flags) return Exit::Poll;
      for (const auto& [label, file] : pairs) {
        // New scenes go behind those already there. With 128 entries and a count of 126, three
        // pairs fill 126 and 127, and the third is reported and dropped. The test for a negative
        // count keeps the index below from going in front of the table.
        if (flags->SceneEntryCount < 0 || flags->SceneEntryCount >= CGlobalFlag::kSceneEntries) {
          ReportError(kMsgOutOfRange);
          break;
        }
        // The label fills both the first and the third field of the entry.
        flags->SceneEntries[static_cast<size_t>(flags->SceneEntryCount++)] = {label, file, label};
      }
      return Exit::Poll;
    }
    case TK_RESETSCENEDATA:
      GalleryAddIndex = 0;
      if (flags) {
        for (CGlobalFlag::SceneEntry& e : flags->SceneEntries) e = {};
        flags->SceneEntryCount = 0;
      }
      return NextTokenExit();
    case TK_RESETMEDALDATA: return NextTokenExit();
    // The strings are dropped, but reading them brings the reader to the token after the list.
    case TK_ADDMEDALDATA: ReadStringList("text"); return Exit::Poll;
    case TK_GETMEDALNUMBER: {
      // Without a variable to write to, the statement ends here and nothing is stored.
      ScriptSymbol* v = NextResultVariable();
      if (!v) return Exit::Poll;
      int count = 0;
      // A medal counts as won when its byte is not zero, whatever the value. Without global flags
      // the variable is still set, to 0.
      if (flags)
        for (uint8_t m : flags->Data.Medals) count += m != 0 ? 1 : 0;
      v->Value = static_cast<float>(count);
      return NextTokenExit();
    }
    default: return NextTokenExit();
  }
}

// The modal gallery holds the system pause, which stops the script until the
// player leaves it; the cgmode gallery is kept until GALLERYCLOSE or the
// next GALLERYOPEN.
CAdvScript::Exit CAdvScript::StmtGallery(int32_t token) {
  switch (token) {
    case TK_GALLERYSYSTEM:
      if (presentation_) presentation_->CreateModalGallery();
      // The next token is read before waiting, so it is already current when the script goes on.
      GetToken();
      return Exit::Wait;
    case TK_GALLERYOPEN:
      // The gallery already held is closed before a new one is created and stored in the same
      // member, so two are not held at once.
      CloseHeldScreen(GalleryScreen);
      HoldScreen(GalleryScreen, presentation_ ? presentation_->CreateGalleryScreen() : nullptr);
      return NextTokenExit();
    default: CloseHeldScreen(GalleryScreen); return NextTokenExit();
  }
}
