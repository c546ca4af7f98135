// The library log: "Log.txt", UTF-16LE with a byte-order mark, one line per
// entry with the milliseconds since the log was opened and tab indentation.
// Every entry returns -1 so that a failing function can return the result of
// logging its reason.
#pragma once

namespace DaDor {

int Log_AddEntryCore(int errorCode, const char16_t* text);
int Log_AddTextDirect(const char16_t* text);
int Log_AddTextWide(const char16_t* text);
int Log_AddText(const char* textCurrentCode);
int Log_AddTextShiftJis(const char* textSjis);
int Log_AddTextWithErrorCode(int errorCode, const char16_t* text);
int Log_FormatChar(const char* formatSjis, ...);
int Log_FormatWide(const char16_t* format, ...);
int Log_FormatLine(const char16_t* format, ...);
int Log_FormatWithErrorCode(int errorCode, const char16_t* format, ...);
int Log_IndentIn();
int Log_IndentOut();
int Log_SetEnabled(int on);
int Log_MakeFileName();

}  // namespace DaDor
