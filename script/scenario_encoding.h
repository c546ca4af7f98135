// How a scenario file's bytes are encoded. Scenarios are Shift-JIS; an
// editor's default is often UTF-8, which the loader notices (and converts
// when the definition file says the game's scenarios are UTF-8).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class ScenarioEncoding { Ascii, ShiftJis, Utf8, Unknown };

// The encoding the bytes are in: Ascii when no byte is above 0x7F; Utf8 for
// a UTF-8 byte-order mark, or bytes that are valid UTF-8 but not valid
// Shift-JIS; ShiftJis for valid Shift-JIS (also when it happens to be valid
// UTF-8 too); Unknown when they are neither.
ScenarioEncoding DetectScenarioEncoding(const uint8_t* bytes, size_t size);

bool IsValidUtf8(const uint8_t* bytes, size_t size);
bool IsValidShiftJis(const uint8_t* bytes, size_t size);
bool HasUtf8Bom(const uint8_t* bytes, size_t size);
