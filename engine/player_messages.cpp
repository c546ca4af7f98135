/*
 * Routes what the player is told to the installed sink, or to a log line when there is none. The
 * sink pointer is one for the whole process, while the missing-file witness is kept per thread and
 * hears of a file before the sink does. Layout loading ends here too: the reader's failure kind
 * and the archive's state decide whether a file is reported as missing or gets an error with its
 * reason.
 */
#include "engine/player_messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/cfile.h"
#include "engine/path_util.h"
#include "lib/base/dialog.h"
#include "lib/base/player_text.h"

namespace {

// Not owned: the sink has to outlive its installation, or be replaced before it is destroyed.
EngineMessageSink* g_messageSink = nullptr;

void WriteStderr(const char* kind, const std::string& text) { DaDor::Dialog_LogLine(kind, text); }

}  // namespace

void SetEngineMessageSink(EngineMessageSink* sink) { g_messageSink = sink; }

std::string FormatMessageText(const char* format, ...) {
  char buffer[kMessageBoxBytes] = {};
  if (!format) return std::string();
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  size_t n = ::strnlen(buffer, sizeof buffer);
  // A lead byte whose partner was cut off goes too.
  size_t i = 0;
  // Walks from the start because a trail byte can have a lead byte's value, so the last byte alone
  // does not tell. At most 1,023 bytes are text: after 1,022 single bytes, a double-byte character
  // leaves only its lead at index 1022, and n drops from 1023 to 1022.
  while (i < n) {
    if (IsSjisLeadByte(static_cast<unsigned char>(buffer[i]))) {
      if (i + 1 >= n) {
        n = i;
        break;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  return std::string(buffer, n);
}

void ShowFatalError(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowFatal(textSjis);
  } else {
    WriteStderr("fatal", textSjis);
  }
}

void ShowErrorMessage(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowError(textSjis);
  } else {
    WriteStderr("error", textSjis);
  }
}

void ShowInfoMessage(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowInfo(textSjis);
  } else {
    WriteStderr("info", textSjis);
  }
}

namespace {
// Per thread: a loader thread's report is no statement's doing.
thread_local MissingFileWitness* t_missingFileWitness = nullptr;
}  // namespace

// A caller can put the returned witness back when it is done, so that uses nest.
MissingFileWitness* SetMissingFileWitness(MissingFileWitness* witness) {
  MissingFileWitness* before = t_missingFileWitness;
  t_missingFileWitness = witness;
  return before;
}

void WitnessMissingFile(const std::string& pathSjis) {
  if (t_missingFileWitness) t_missingFileWitness->FileMissing(pathSjis);
}

void ReportMissingFile(const std::string& pathSjis, const std::string& textSjis) {
  WitnessMissingFile(pathSjis);
  if (g_messageSink) {
    g_messageSink->ShowMissingFile(pathSjis, textSjis);
  } else {
    WriteStderr("error", textSjis);
  }
}

// Writes directly: the free ShowWarning would call the sink again and never return.
void EngineMessageSink::ShowWarning(const std::string& textSjis) { WriteStderr("warning", textSjis); }

void ShowWarning(const std::string& textSjis) {
  if (g_messageSink) {
    g_messageSink->ShowWarning(textSjis);
  } else {
    WriteStderr("warning", textSjis);
  }
}

std::string LoadFailedMessage(const std::string& nameSjis) {
  return DaDor::PlayerText_Get(DaDor::PlayerText::LoadFailed, {DisplayPath(nameSjis)});
}

std::string FileWriteErrorMessage(const std::string& pathSjis, const std::string& reason) {
  return DaDor::PlayerText_Get(DaDor::PlayerText::FileWriteError) + "\n" + FileFailureLine(pathSjis, reason);
}

// ---------------------------------------------------------------------------
// Layout files

void ReportLayoutLoadFailure(const std::string& path, XmlLoadFailure failure, const std::string& why) {
  // A file behind a damaged archive is reported as the archive's (one line
  // for all its files).
  if (failure == XmlLoadFailure::Missing || !DamagedArchiveNote(path).empty())
    ReportMissingFile(path, LoadFailedMessage(path));
  else
    ShowErrorMessage(LoadFailedMessage(path) + "\n(" + why + ")");
}

void ReportLayoutFileError(const std::string& path) {
  TiXmlDocument doc;
  std::string why;
  XmlLoadFailure failure = XmlLoadFailure::None;
  // The document is read again only to learn why it failed. A read that succeeds gives no reason
  // to show, so it takes the branch that needs none.
  if (LoadXmlFile(doc, path, &why, TIXML_DEFAULT_ENCODING, &failure)) failure = XmlLoadFailure::Missing;
  ReportLayoutLoadFailure(path, failure, why);
}

bool LoadLayoutXml(TiXmlDocument& doc, const std::string& path) {
  std::string why;
  XmlLoadFailure failure = XmlLoadFailure::None;
  if (LoadXmlFile(doc, path, &why, TIXML_DEFAULT_ENCODING, &failure)) return true;
  ReportLayoutLoadFailure(path, failure, why);
  return false;
}
