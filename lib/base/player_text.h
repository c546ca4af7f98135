// Texts the program shows a player: every message box, its title, and the
// command line's own lines, in one table. Each entry holds the system's
// Japanese text (Shift-JIS, byte for byte as the system has always said it)
// and English. A box shows the Japanese with the English on the lines below
// it unless the user's locale is Japanese; a terminal line is Japanese in a
// Japanese locale and English otherwise.
//
// Entries may take arguments, written "%1" .. "%9" in both languages (a
// '%' is never the second byte of a Shift-JIS character, so a placeholder
// is never cut out of a Japanese character).
#pragma once
#include <initializer_list>
#include <string>
#include <string_view>

namespace DaDor {

enum class PlayerText : int {
  TitleFatal,
  TitleError,
  TitleInformation,
  LoadFailed,
  NoGameHere,
  TitleMissing,
  DescriptionMissing,
  DataFolderMissing,
  SaveMissing,
  SettingMissing,
  ScreenMissing,
  FolderOutside,
  FolderFailed,
  ScreenModeRefused,
  LibraryFailed,
  MainScreenFailed,
  MissingFiles,
  GameCannotRun,
  MoreMessages,
  NoHardware,
  SettingsUnreadable,
  SettingsRejected,
  FileWriteError,
  ScreenModeFailed,
  FullScreenUnavailable,
  VirtualFullScreenFailed,
  ProgressWrongVersion,
  ProgressDamaged,
  ProgressUnreadable,
  SceneListFull,
  PictureListFull,
  SavesNotMoved,
  PictureFailed,
  IconRange,
  TooManyPathPoints,
  TooManyFrames,
  UpdateQuestionTitle,
  UpdateQuestion,
  UpdateDownloadFailed,
  UpdaterNotHttps,
  UpdaterNoSum,
  UpdaterFolderNotPrivate,
  UpdaterRejected,
  UpdaterNotStarted,
  // The scenario's errors: the script error box, its hints, the messages
  // of the interpreter and of the scenario loader.
  TitleScriptStopped,
  ScriptErrorBox,
  ScriptUnknownCommand,
  ScriptNameTooLong,
  ScriptLabelDefinedTwice,
  ScriptNoSuchLabel,
  ScriptVariablesFull,
  ScriptTextTooLong,
  ScriptQuoteMissing,
  ScriptParenMissing,
  ScriptSyntax,
  ScriptDivideByZero,
  ScriptEqualsMissing,
  ScriptBadIf,
  ScriptIfBlockUnclosed,
  ScriptLabelNameMissing,
  ScriptReturnWithoutGosub,
  ScriptNextWithoutFor,
  ScriptMacroWithoutEnd,
  ScriptEndMacroWithoutMacro,
  ScriptSceneNameMissing,
  ScriptFileNameMissing,
  ScriptCommandFileMissing,
  ScriptCommaMissing,
  ScriptUrlMissing,
  ScriptNumberOutOfRange,
  ScriptLayerOutOfRange,
  ScriptPathOutOfRange,
  ScriptAnimationOutOfRange,
  ScriptTooManyLayers,
  ScriptBadButtonId,
  ScriptSelectError,
  ScriptReplaceTextMissing,
  LoaderScenarioListMissing,
  LoaderWindowMissing,
  LoaderFontMissing,
  LoaderScenarioFileFailed,
  LoaderPrivateFontFailed,
  NoGameWhatToDo,
  Usage,
  UsageGameFolder,
  HelpSoftware,
  HelpWindowed,
  HelpFullscreen,
  HelpHelp,
  HelpVersion,
  HelpNew,
  HelpDebug,
  HelpStart,
  HelpKeys,
  UnknownOption,
  OptionNeedsValue,
  OptionTakesNoValue,
  OneGameFolder,
  NewGameStandsAlone,
  StartNeedsPlace,
  TryHelp,
  GameFolderUnusable,
  SaveNotLoaded,
  ReadMarksUnreadable,
  FontFailed,
  // The instance lock and the read marks.
  AnotherCopyRunning,
  NoInstanceLock,
  ReadMarksDamaged,
  // The player's own texts of the command line, the definition file and the
  // graphics back ends' start lines.
  WindowChoiceConflict,
  DefinitionMalformed,
  BackendNotChosen,
  BackendNotMade,
  BackendStartFailed,
  BackendSoftwareRasterizer,
  BackendNo2D,
  BackendNotKnownYet,
  BackendStarted,
  // Files behind a damaged archive.
  ArchiveDamaged,
  MissingFile,
  MissingFileAt,
  Count
};

// True when the locale that names the language of messages is Japanese: the
// first set of LC_ALL, LC_MESSAGES and LANG (as the C library reads them)
// begins with "ja" ("ja", "ja_JP.UTF-8", "japanese"). Unset, "C" and
// "POSIX" are not Japanese.
bool PlayerText_LocaleIsJapanese();

// A box's text (Shift-JIS): the Japanese with the arguments in place, and,
// unless the locale is Japanese, a line break and the English.
std::string PlayerText_Get(PlayerText id, std::initializer_list<std::string_view> args = {});
// A box's title (Shift-JIS, one line): the Japanese, and " / " and the
// English unless the locale is Japanese.
std::string PlayerText_Title(PlayerText id);
// A terminal line (UTF-8): the Japanese in a Japanese locale, else the
// English, with the arguments (UTF-8) in place.
std::string PlayerText_Line(PlayerText id, std::initializer_list<std::string_view> args = {});

// The Japanese (Shift-JIS) of an entry with the arguments in place,
// whatever the locale.
std::string PlayerText_Japanese(PlayerText id, std::initializer_list<std::string_view> args = {});
// The English of an entry with the arguments in place, whatever the locale.
std::string PlayerText_English(PlayerText id, std::initializer_list<std::string_view> args = {});
// The English of the entry whose Japanese is `japaneseSjis` (an entry with
// one placeholder "%1" matches any text in its place, which then stands in
// the English too); empty when no entry says it. How texts that the
// interpreter and the loader keep as the system's own constants find their
// English.
std::string PlayerText_EnglishOf(std::string_view japaneseSjis);
// `japaneseSjis`, and unless the locale is Japanese a line break and its
// English (when the table has it).
std::string PlayerText_WithEnglish(std::string_view japaneseSjis);

// A template with "%1".."%9" replaced by the arguments; a placeholder
// without an argument is left out. `shiftJis`: the template is Shift-JIS
// (the second byte of a double-byte character is never read as '%'); else
// it is ASCII or UTF-8.
std::string PlayerText_Fill(std::string_view templateText, std::initializer_list<std::string_view> args,
                            bool shiftJis = true);

}  // namespace DaDor
