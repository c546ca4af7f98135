// ScriptArgs: the one reader of a command's arguments. A handler makes one
// while the command's keyword is the current token and reads its arguments
// in order: numbers (expressions), whole numbers (truncated toward zero),
// strings, raw token texts, variable references, and optional arguments
// that follow only when a ',' stands next.
//
// The separator rule is chosen per command family and kept for the whole
// statement:
// - Skipped: the token before each argument is passed over unread, a ','
//   or not (the layer, screen, picture, choice and sound commands);
// - Required: a ',' must stand between two arguments; without one
//   "','がありません" is reported and the argument is read all the same;
// - RequiredOrStop: the same report, after which the statement reads no
//   more: every further argument reads as its default, nothing more is
//   consumed, and Ok() turns false so that the handler writes nothing.
// The first argument always follows its keyword: the keyword is passed over
// without a check. After the last argument the current token is the one
// behind it; a handler that ends on a string or variable reads nothing more
// unless it says so.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class CAdvScript;
struct ScriptSymbol;

enum class ArgSeparator { Skipped, Required, RequiredOrStop };

// The kinds of argument a handler reads, named as the command tables name
// them ("layer:int, file:string").
enum class ArgKind { Int, Number, String, Text, Variable };
const char* ArgKindName(ArgKind kind);

// Told of every argument a handler reads, with the name the handler gives
// it, in the order read. The check that the command tables describe their
// handlers installs one; none is installed otherwise.
class ScriptArgsWitness {
 public:
  virtual ~ScriptArgsWitness() = default;
  virtual void ArgumentRead(const char* name, ArgKind kind) = 0;
};
// Installs the witness (null: none); returns the one it replaces.
ScriptArgsWitness* SetScriptArgsWitness(ScriptArgsWitness* witness);
// Tells the witness of an argument read; the readers below do it for every
// read, and a handler that reads an argument by hand does it itself.
void TellArgumentRead(const char* name, ArgKind kind);

class ScriptArgs {
 public:
  ScriptArgs(CAdvScript& script, ArgSeparator separator);

  // Every read names its argument as the command's table entry does.
  // A number: an expression (0 once the reading has stopped).
  float Number(const char* name);
  // A whole number: the expression truncated toward zero.
  int Int(const char* name);
  // The same, read only when a ',' stands next (the fallback otherwise).
  float OptionalNumber(const char* name, float fallback);
  int OptionalInt(const char* name, int fallback);
  // A whole number that is never looked for past the end of the line: at a
  // line end (before or after the separator) it is 0 and nothing more is
  // read.
  int IntOnLine(const char* name);
  // A number literal other than 0 (a speed or frame count that may be left
  // out): nothing when the token there is anything else, which then stays
  // current.
  std::optional<float> NumberLiteral(const char* name);

  // A string literal. Without one: `missing` is reported when given, the
  // token there stays current and the result is empty.
  std::optional<std::string> String(const char* name, const char* missing = nullptr);
  // A string literal, or "" for any other token, which is passed over
  // (after `missing` is reported, when given).
  std::string StringOrEmpty(const char* name, const char* missing = nullptr);
  // The token's text whatever its kind (a name, a label, a string), passed
  // over; `missing` is reported first when the token is no string literal.
  std::string Text(const char* name, const char* missing = nullptr);
  // A variable reference (array elements allowed). Without a name: the
  // message is reported, the reading stops and the result is null.
  ScriptSymbol* Variable(const char* name, const char* missing);

  // A ',' stands next (an optional argument or a further list item follows).
  bool More() const;
  // Reads and drops the numbers that follow while a ',' stands next (named
  // when the command's table lists them).
  void SkipRest(const char* name = nullptr);
  // False once a separator was missing in RequiredOrStop or a variable was
  // missing: the handler then leaves everything as it was.
  bool Ok() const { return ok_; }

 private:
  // Moves onto the next argument; false when the reading has stopped.
  bool NextArgument();
  float Expression();

  CAdvScript& script_;
  ArgSeparator separator_;
  bool first_ = true;
  bool ok_ = true;
};
