#include "engine/update_check.h"

#include <cstdio>
#include <vector>

#include "engine/default_settings.h"
#include "engine/global_config.h"
#include "engine/http.h"
#include "engine/network.h"
#include "engine/special_folders.h"
#include "engine/text_scan.h"
#include "lib/net/net.h"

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

}  // namespace

std::string UpdateQuestionText(const std::string& title, int64_t newVersion, int64_t currentVersion) {
  const double a = static_cast<double>(newVersion) / 100.0;
  const double b = static_cast<double>(currentVersion) / 100.0;
  const int n = std::snprintf(nullptr, 0, kQuestionFormat, title.c_str(), a, b);
  if (n <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(n) + 1);
  std::snprintf(text.data(), text.size(), kQuestionFormat, title.c_str(), a, b);
  return std::string(text.data(), static_cast<size_t>(n));
}

bool LaunchUpdater(const std::string& folder) {
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += kUpdaterFileName;
  return DaDor::Net_StartProgram(path, folder);
}

bool CheckForUpdate() {
  if (!TheConfig || !TheConfig->Network || !TheSettings) return true;
  const std::string infoUrl = TheSettings->GetUpdateInfoUrl();
  if (infoUrl.empty()) return true;

  std::string answer;
  {
    CHTTP http;
    answer = http.Get(infoUrl);
  }
  if (answer.empty()) return true;
  int64_t latest = 0;
  ParseInt64(answer, latest);
  const int64_t current = TheSettings->version;
  if (latest <= current) return true;

  if (!DaDor::Net_AskYesNo(kQuestionTitle, UpdateQuestionText(TheSettings->GetTitle(), latest, current))) return true;

  const std::string folder = GetTemporaryFolder();
  const std::string fileUrl = TheSettings->GetUpdateFileUrl();
  CNetwork network;
  // Started only when the download and every check of it succeeded. A
  // download or a start that fails is reported, and the game goes on with
  // the version it has.
  if (!fileUrl.empty() && network.Download(fileUrl, folder + kUpdaterFileName) && LaunchUpdater(folder)) return false;
  ShowInfoMessage(kDownloadFailed);
  return true;
}
