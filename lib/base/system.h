// Library-wide system helpers: current directory, end request, last error,
// the asynchronous-load switch, clocks, dates and a bounded random number.
// Operating-system services come from platform/; a service that is missing
// answers null, 0 or false to its caller.
#pragma once
#include <cstdint>

namespace DaDor {

// Year, month (1-12), day, hour, minute, second.
struct DateRecord {
  int year, month, day, hour, minute, second;
};

// Current directory; paths are in the current character code.
int System_SetCurrentDir(const char* path);               // 0, -1
char* System_GetCurrentDir(char* buffer, int sizeBytes);  // the buffer (null for no buffer)
int System_SetCurrentDirWide(const char16_t* path);       // 0, -1
char16_t* System_GetCurrentDirWide(char16_t* buffer, int sizeBytes);

int System_SetEndRequest();    // 0
int System_ClearEndRequest();  // 0
int System_GetEndRequest();    // the flag

// Stores the code and a copy of the text (cut to 8,192 bytes; null stores
// an empty text). Returns 0.
int System_SetLastError(int code, const char16_t* text);
int System_GetLastErrorCode();
const char16_t* System_GetLastErrorText();

int System_IsAsyncLoadOn();
int System_SetAsyncLoadOn(int on);  // 0

// Milliseconds kept within 31 bits (never negative) and 64-bit microseconds,
// from the platform clock.
int System_GetMilliCount();
uint64_t System_GetMicroCount();

// A random integer 0..n: the generator's next output times n + 1, upper 32
// bits of the 64-bit product. 0 for n of 0 or below.
int System_GetRandomUpTo(int n);

int System_GetLocalDate(DateRecord* out);                          // 0
void System_FileTimeToDate(int64_t unixSeconds, DateRecord* out);  // local time

// Whether the start-up processor check found MMX (0 until it ran).
int System_GetUseMmx();
void System_SetUseMmx(int on);

// The run-time binding of system entry points has no counterpart here: the
// platform layer is linked in. Kept so that start-up and shut-down read the
// same; both return 0.

}  // namespace DaDor
