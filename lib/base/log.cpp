// Provisional log: entries are accepted and dropped; the real "Log.txt"
// writer replaces this file.
#include "lib/base/log.h"

namespace DaDor {
static int g_indent = 0;
int Log_AddEntryCore(int, const char16_t*) { return -1; }
int Log_AddTextDirect(const char16_t*) { return -1; }
int Log_AddTextWide(const char16_t*) { return -1; }
int Log_AddText(const char*) { return -1; }
int Log_AddTextShiftJis(const char*) { return -1; }
int Log_AddTextWithErrorCode(int, const char16_t*) { return -1; }
int Log_FormatChar(const char*, ...) { return -1; }
int Log_FormatWide(const char16_t*, ...) { return -1; }
int Log_FormatLine(const char16_t*, ...) { return -1; }
int Log_FormatWithErrorCode(int, const char16_t*, ...) { return -1; }
int Log_IndentIn() { ++g_indent; return 0; }
int Log_IndentOut() { if (g_indent > 0) --g_indent; return 0; }
int Log_SetEnabled(int) { return 0; }
int Log_MakeFileName() { return 0; }
}  // namespace DaDor
