/*
 * Reads a command's arguments from the script's token stream, one call per argument. The typed
 * readers first tell the installed witness the argument's name and kind, then step onto the
 * argument through NextArgument, which applies the separator rule, and take the value from the
 * current token or the expression evaluator. Calls must follow the order of the arguments, since
 * they all advance the same script. Once ok_ is false it stays false, and later reads leave the
 * script's position alone.
 */
#include "script/script_args.h"

#include "script/adv_script.h"
#include "script/script_messages.h"

namespace {
ScriptArgsWitness* g_argsWitness = nullptr;
}  // namespace

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::Int: return "int";
    case ArgKind::Number: return "number";
    case ArgKind::String: return "string";
    case ArgKind::Text: return "text";
    case ArgKind::Variable: return "variable";
  }
  return "?";
}

// The witness is held by plain pointer and not owned; passing the returned one back in restores
// the earlier state.
ScriptArgsWitness* SetScriptArgsWitness(ScriptArgsWitness* witness) {
  ScriptArgsWitness* before = g_argsWitness;
  g_argsWitness = witness;
  return before;
}

void TellArgumentRead(const char* name, ArgKind kind) {
  if (g_argsWitness) g_argsWitness->ArgumentRead(name, kind);
}

ScriptArgs::ScriptArgs(CAdvScript& script, ArgSeparator separator) : script_(script), separator_(separator) {}

bool ScriptArgs::NextArgument() {
  if (!ok_) return false;
  if (first_) {
    first_ = false;
    script_.GetToken();
    return true;
  }
  if (separator_ != ArgSeparator::Skipped && script_.CurrentToken != ',') {
    // ReportError clears the script's RunFlag but returns here, so Required still goes on to read
    // this argument.
    script_.ReportError(kMsgMissingComma);
    if (separator_ == ArgSeparator::RequiredOrStop) {
      ok_ = false;
      return false;
    }
  }
  script_.GetToken();
  return true;
}

bool ScriptArgs::More() const { return ok_ && script_.CurrentToken == ','; }

// Tells the witness nothing itself, so SkipRest can pass over unnamed numbers silently.
float ScriptArgs::Expression() { return NextArgument() ? script_.EvalExpression() : 0.0f; }

float ScriptArgs::Number(const char* name) {
  TellArgumentRead(name, ArgKind::Number);
  return Expression();
}

int ScriptArgs::Int(const char* name) {
  TellArgumentRead(name, ArgKind::Int);
  return TruncateToInt(Expression());
}

// After a stop More() is false, so optional reads give their fallback where Number and Int give 0.
float ScriptArgs::OptionalNumber(const char* name, float fallback) { return More() ? Number(name) : fallback; }

int ScriptArgs::OptionalInt(const char* name, int fallback) { return More() ? Int(name) : fallback; }

int ScriptArgs::IntOnLine(const char* name) {
  auto atLineEnd = [this] { return script_.CurrentToken == TK_LINE_END || script_.CurrentToken == TK_EOF; };
  // Checked before the witness is told: an argument missing here goes unrecorded, one missing
  // after the separator is recorded.
  if (!ok_ || atLineEnd()) return 0;
  TellArgumentRead(name, ArgKind::Int);
  if (!NextArgument() || atLineEnd()) return 0;
  return TruncateToInt(script_.EvalExpression());
}

std::optional<float> ScriptArgs::NumberLiteral(const char* name) {
  TellArgumentRead(name, ArgKind::Number);
  if (!NextArgument()) return std::nullopt;
  // The separator is already consumed here, and a literal 0 stays current just as a non-number
  // does.
  if (script_.CurrentToken != TK_NUMBER || script_.TokenNumber == 0.0f) return std::nullopt;
  const float value = script_.TokenNumber;
  script_.GetToken();
  return value;
}

std::optional<std::string> ScriptArgs::String(const char* name, const char* missing) {
  TellArgumentRead(name, ArgKind::String);
  if (!NextArgument()) return std::nullopt;
  if (script_.CurrentToken != TK_STRING) {
    if (missing)
      script_.ReportError(missing);
    else if (script_.DebugTrace)
      script_.DebugNote("no file name or text in double quotes here: the statement changes nothing");
    return std::nullopt;
  }
  // Copied before GetToken moves the script on to the next token.
  std::string text = script_.TokenText;
  script_.GetToken();
  return text;
}

std::string ScriptArgs::StringOrEmpty(const char* name, const char* missing) {
  TellArgumentRead(name, ArgKind::String);
  if (!NextArgument()) return {};
  const bool isString = script_.CurrentToken == TK_STRING;
  if (!isString && missing) script_.ReportError(missing);
  std::string text = isString ? script_.TokenText : "";
  script_.GetToken();
  return text;
}

std::string ScriptArgs::Text(const char* name, const char* missing) {
  TellArgumentRead(name, ArgKind::Text);
  if (!NextArgument()) return {};
  if (missing && script_.CurrentToken != TK_STRING) script_.ReportError(missing);
  std::string text = script_.TokenText;
  script_.GetToken();
  return text;
}

ScriptSymbol* ScriptArgs::Variable(const char* name, const char* missing) {
  TellArgumentRead(name, ArgKind::Variable);
  if (!NextArgument()) return nullptr;
  if (script_.CurrentToken != TK_NAME) {
    script_.ReportError(missing);
    // Stops the reading under every separator rule, not only RequiredOrStop.
    ok_ = false;
    return nullptr;
  }
  return script_.ResolveVariable();
}

void ScriptArgs::SkipRest(const char* name) {
  // Each pass consumes one ',' and its expression: with 1 already read from "1, 2, 3", it runs
  // twice.
  while (More()) {
    if (name) TellArgumentRead(name, ArgKind::Number);
    Expression();
  }
}
