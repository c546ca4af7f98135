// The skeleton runtime's own small JSON parser: one pass over the text into a
// tree of nodes, object members looked up by name without regard to ASCII
// case.
//
// The text is bounded by its length (file buffers carry no terminating zero
// byte); a zero byte inside it ends the text as its end would. Nesting deeper
// than JsonMaxDepth fails at the bracket that goes too deep. Numbers are read
// in the "C" numeric locale whatever the program's locale is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace skel {

enum class JsonKind : int32_t {
  kFalse = 0,
  kTrue = 1,
  kNull = 2,
  kNumber = 3,
  kString = 4,
  kArray = 5,
  kObject = 6,
};

inline constexpr int kJsonMaxDepth = 512;

struct Json {
  Json* next = nullptr;   // following sibling
  Json* child = nullptr;  // first element or member
  JsonKind kind = JsonKind::kNull;
  int32_t size = 0;  // elements or members of an array or object
  bool hasString = false;
  std::string stringValue;  // UTF-8 after escape processing
  int32_t intValue = 0;     // number truncated toward zero (clamped to 32 bits); 1 for true
  float floatValue = 0;
  bool hasName = false;
  std::string name;  // member name inside an object

  // Parses one value after white space; text after it is not examined.
  // nullptr on failure (text null, empty, malformed, truncated or too deep);
  // then ErrorOffset() tells where parsing stopped.
  static Json* Parse(const char* text, size_t length);
  // Byte offset of the last failure in the text given to Parse; -1 when the
  // text itself was absent or the last parse succeeded.
  static long ErrorOffset();
  // Frees the node, its children, its following siblings and their text.
  static void Dispose(Json* node);

  // First member whose name equals name without regard to ASCII case.
  static Json* Item(const Json* object, const char* name);
  static const char* GetString(const Json* object, const char* name, const char* defaultValue);
  static float GetFloat(const Json* object, const char* name, float defaultValue);
  static int GetInt(const Json* object, const char* name, int defaultValue);
};

// The error text of a failed parse of text (length bytes): prefix followed by
// the text from the error offset on, at most 255 bytes in all and never read
// past the text's end.
std::string JsonErrorText(const char* prefix, const char* text, size_t length, long errorOffset);

}  // namespace skel
