/*
 * Asks the update server for a version number, compares it with the game's own and, when the
 * player agrees, fetches a separate updater program and starts it. CheckForUpdate drives the whole
 * path, and the helpers above it supply the question, the https test, the expected SHA-256 and the
 * launch. The sum is settled and the folder prepared before the download begins, so the file is
 * judged against a value fixed beforehand. A check that gets no answer ends silently and the game
 * goes on, while a failure after the player's Yes is shown in a message.
 */
#include "engine/update_check.h"

#include <cstdio>
#include <vector>

#include "engine/default_settings.h"
#include "engine/game_paths.h"
#include "engine/global_config.h"
#include "engine/http.h"
#include "engine/network.h"
#include "engine/text_scan.h"

namespace {

// "新しいバージョンの「%s (Version %.2f)」があります。\n　(現在のバージョンは%.2fです)\n\n
//  今すぐアップデートする事をお勧めします。\nアップデートしますか?"
const char kQuestionFormat[] =
    "\x90V\x82\xb5\x82\xa2\x83o\x81[\x83W\x83\x87\x83\x93\x82\xcc\x81u%s (Version %.2f)\x81v\x82\xaa\x82\xa0\x82\xe8"
    "\x82\xdc\x82\xb7\x81\x42\n\x81@(\x8c\xbb\x8d\xdd\x82\xcc\x83o\x81[\x83W\x83\x87\x83\x93\x82\xcd%.2f\x82\xc5\x82"
    "\xb7)\n\n\x8d\xa1\x82\xb7\x82\xae\x83\x41\x83\x62\x83v\x83\x66\x81[\x83g\x82\xb7\x82\xe9\x8e\x96\x82\xf0\x82\xa8"
    "\x8a\xa9\x82\xdf\x82\xb5\x82\xdc\x82\xb7\x81\x42\n\x83\x41\x83\x62\x83v\x83\x66\x81[\x83g\x82\xb5\x82\xdc\x82\xb7"
    "\x82\xa9?";
// "アップデート確認"
const char kQuestionTitle[] = "\x83\x41\x83\x62\x83v\x83\x66\x81[\x83g\x8am\x94\x46";
// "アップデータのダウンロードに失敗いたしました。後ほどお試し下さい"
const char kDownloadFailed[] =
    "\x83\x41\x83\x62\x83v\x83\x66\x81[\x83^\x82\xcc\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h\x82\xc9\x8e\xb8\x94s\x82"
    "\xa2\x82\xbd\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42\x8c\xe3\x82\xd9\x82\xc7\x82\xa8\x8e\x8e\x82\xb5\x89\xba\x82"
    "\xb3\x82\xa2";
// "アップデータのアドレスがhttpsではないため、アップデートを中止しました。"
const char kUpdaterNotHttps[] =
    "\x83\x41\x83\x62\x83v\x83\x66\x81[\x83^"
    "\x82\xcc\x83\x41\x83h\x83\x8c\x83X\x82\xaahttps\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x83\x41"
    "\x83\x62\x83v\x83\x66\x81[\x83g\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "アップデータのSHA-256を確認できないため、アップデートを中止しました。"
const char kNoUpdaterSum[] =
    "\x83\x41\x83\x62\x83v\x83\x66\x81[\x83^\x82\xccSHA-"
    "256\x82\xf0\x8am\x94\x46\x82\xc5\x82\xab\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x83\x41\x83\x62\x83v\x83\x66\x81["
    "\x83g\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "アップデータを置くフォルダが安全ではないため、アップデートを中止しました。"
const char kFolderNotPrivate[] =
    "\x83\x41\x83\x62\x83v\x83\x66\x81[\x83^\x82\xf0\x92u\x82\xad\x83t\x83H\x83\x8b\x83_"
    "\x82\xaa\x88\xc0\x91S\x82\xc5\x82\xcd\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x83\x41\x83\x62\x83v\x83\x66\x81["
    "\x83g\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42";
// "ダウンロードしたアップデータが正しくないため、起動しませんでした。"
const char kUpdaterRejected[] =
    "\x83_\x83\x45\x83\x93\x83\x8d\x81[\x83h\x82\xb5\x82\xbd\x83\x41\x83\x62\x83v\x83\x66\x81[\x83^"
    "\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xc8\x82\xa2\x82\xbd\x82\xdf\x81\x41\x8bN\x93\xae\x82\xb5\x82\xdc\x82\xb9\x82"
    "\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";
// "アップデータを起動できませんでした。"
const char kUpdaterNotStarted[] =
    "\x83\x41\x83\x62\x83v\x83\x66\x81[\x83^"
    "\x82\xf0\x8bN\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

// The most a published ".sha256" file may hold.
constexpr uint32_t kMaxSumFile = 4096;

// Puts the Shift-JIS text, the English text and the detail on lines of their own; an empty detail
// adds no third line.
void Tell(const char* japanese, const char* english, const std::string& detail) {
  std::string text = std::string(japanese) + "\n" + english;
  if (!detail.empty()) text += "\n" + detail;
  ShowInfoMessage(text);
}

// The updater's SHA-256: the one the game ships, else the one published
// over https beside the updater. False with the reason when there is none.
bool UpdaterSha256(const std::string& fileUrl, std::string* sum, std::string* why) {
  const std::string shipped = TheSettings->GetUpdateSha256();
  // A shipped sum decides alone: when it does not parse, the function fails here and does not fall
  // back to the published one, so a mistyped entry stops the update.
  if (!shipped.empty()) {
    *sum = DaDor::Net_ParseSha256(shipped);
    if (sum->empty()) *why = "updatesha256 in the definition file is not a SHA-256: " + shipped;
    return !sum->empty();
  }
  CHTTP http;
  http.MaxBody = kMaxSumFile;
  // The sum's address takes its scheme from fileUrl, so it is https only because CheckForUpdate
  // has tested that address first. Another caller has to do the same.
  const std::string sumUrl = fileUrl + ".sha256";
  if (!http.Request(sumUrl)) {
    *why = sumUrl + (http.Error.empty() ? std::string(": no answer") : ": " + http.Error);
    return false;
  }
  *sum = DaDor::Net_ParseSha256(http.Body.ToString());
  if (sum->empty()) *why = sumUrl + ": not a SHA-256";
  return !sum->empty();
}

}  // namespace

// Versions are whole hundredths: 105 is shown as 1.05 and 110 as 1.10, so two versions one unit
// apart still look different in the question.
std::string UpdateQuestionText(const std::string& title, int64_t newVersion, int64_t currentVersion) {
  const double a = static_cast<double>(newVersion) / 100.0;
  const double b = static_cast<double>(currentVersion) / 100.0;
  // With a null buffer and size 0, snprintf only counts the bytes, without the terminating zero.
  // The buffer is therefore one byte larger, and the returned string leaves that byte out again.
  const int n = std::snprintf(nullptr, 0, kQuestionFormat, title.c_str(), a, b);
  if (n <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::snprintf(text.data(), text.size(), kQuestionFormat, title.c_str(), a, b);
  return std::string(text.data(), static_cast<size_t>(n));
}

bool IsHttpsUrl(const std::string& url) {
  if (url.size() <= 8) return false;
  std::string scheme = url.substr(0, 8);
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return scheme == "https://";
}

// The updater lives in the game's cache folder (set by the start-up).
std::string UpdaterFolder() { return CachePath.empty() ? std::string() : CachePath + "updater/"; }

DaDor::NetStartResult LaunchUpdater(const std::string& folder, const std::string& sha256, std::string* why) {
  std::string path = folder;
  // UpdaterFolder already ends in "/" and gets nothing added. An empty folder gets no separator
  // either, which leaves the bare file name.
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += kUpdaterFileName;
  return DaDor::Net_StartProgram(path, folder, sha256, why);
}

bool CheckForUpdate() {
  // Everything below, UpdaterSha256 included, uses TheSettings without testing it again.
  if (!TheConfig || !TheConfig->Network || !TheSettings) return true;
  const std::string infoUrl = TheSettings->GetUpdateInfoUrl();
  if (infoUrl.empty()) return true;

  std::string answer;
  {
    // The inner scope ends the request object before the question is shown, so it does not live on
    // while the player decides.
    CHTTP http;
    answer = http.Get(infoUrl);
  }
  if (answer.empty()) return true;
  int64_t latest = 0;
  ParseInt64(answer, latest);
  const int64_t current = TheSettings->version;
  // Only a strictly higher number is offered: with a current version of 105, an answer of 105 or
  // 104 ends here and 106 leads to the question.
  if (latest <= current) return true;

  if (!DaDor::Net_AskYesNo(kQuestionTitle, UpdateQuestionText(TheSettings->GetTitle(), latest, current))) return true;

  // The player said Yes. The updater is a program: it comes only over
  // https, and only a file with the expected SHA-256 is started.
  const std::string fileUrl = TheSettings->GetUpdateFileUrl();
  if (!IsHttpsUrl(fileUrl)) {
    Tell(kUpdaterNotHttps, "The updater's address is not https: the update was stopped.", fileUrl);
    return true;
  }
  std::string sum, why;
  if (!UpdaterSha256(fileUrl, &sum, &why)) {
    Tell(kNoUpdaterSum, "The updater's SHA-256 could not be had: the update was stopped.", why);
    return true;
  }
  const std::string folder = UpdaterFolder();
  if (!DaDor::NetPrivate_PrepareFolder(folder, &why)) {
    Tell(kFolderNotPrivate, "The updater's folder is not private: the update was stopped.", why);
    return true;
  }
  // This must be the same file that LaunchUpdater puts together from the folder and
  // kUpdaterFileName, or the launch would check something other than the download.
  const std::string local = folder + kUpdaterFileName;
  CNetwork network;
  // A copy kept from an earlier download that is not the updater the sum
  // names is fetched anew, once.
  for (int attempt = 0;; ++attempt) {
    if (!network.Download(fileUrl, local)) {
      ShowInfoMessage(kDownloadFailed);
      return true;
    }
    const DaDor::NetStartResult started = LaunchUpdater(folder, sum, &why);
    if (started == DaDor::NetStartResult::Started) return false;
    if (started == DaDor::NetStartResult::SumMismatch) {
      // Both the program and its ".crc" companion go, so that the next download starts without the
      // old copy. A mismatch on attempt 0 loops once more; on attempt 1 the files are removed
      // again and the player is told, so there are at most two downloads.
      DaDor::NetPrivate_Remove(local);
      DaDor::NetPrivate_Remove(local + ".crc");
      if (attempt == 0) continue;
    }
    // A second mismatch, like any result other than Started and Failed, gets the "not the expected
    // one" message.
    if (started == DaDor::NetStartResult::Failed)
      Tell(kUpdaterNotStarted, "The updater could not be started.", why);
    else
      Tell(kUpdaterRejected, "The downloaded updater is not the expected one: it was not started.", why);
    return true;
  }
}
