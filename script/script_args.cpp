#include "script/script_args.h"

#include "script/adv_script.h"
#include "script/script_messages.h"

ScriptArgs::ScriptArgs(CAdvScript& script, ArgSeparator separator) : script_(script), separator_(separator) {}

bool ScriptArgs::NextArgument() {
  if (!ok_) return false;
  if (first_) {
    first_ = false;
    script_.GetToken();
    return true;
  }
  if (separator_ != ArgSeparator::Skipped && script_.CurrentToken != ',') {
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

float ScriptArgs::Number() { return NextArgument() ? script_.EvalExpression() : 0.0f; }

int ScriptArgs::Int() { return TruncateToInt(Number()); }

float ScriptArgs::OptionalNumber(float fallback) { return More() ? Number() : fallback; }

int ScriptArgs::OptionalInt(int fallback) { return More() ? Int() : fallback; }

int ScriptArgs::IntOnLine() {
  auto atLineEnd = [this] { return script_.CurrentToken == TK_LINE_END || script_.CurrentToken == TK_EOF; };
  if (!ok_ || atLineEnd()) return 0;
  if (!NextArgument() || atLineEnd()) return 0;
  return TruncateToInt(script_.EvalExpression());
}

std::optional<float> ScriptArgs::NumberLiteral() {
  if (!NextArgument()) return std::nullopt;
  if (script_.CurrentToken != TK_NUMBER || script_.TokenNumber == 0.0f) return std::nullopt;
  const float value = script_.TokenNumber;
  script_.GetToken();
  return value;
}

std::optional<std::string> ScriptArgs::String(const char* missing) {
  if (!NextArgument()) return std::nullopt;
  if (script_.CurrentToken != TK_STRING) {
    if (missing)
      script_.ReportError(missing);
    else if (script_.DebugTrace)
      script_.DebugNote("no file name or text in double quotes here: the statement changes nothing");
    return std::nullopt;
  }
  std::string text = script_.TokenText;
  script_.GetToken();
  return text;
}

std::string ScriptArgs::StringOrEmpty(const char* missing) {
  if (!NextArgument()) return {};
  const bool isString = script_.CurrentToken == TK_STRING;
  if (!isString && missing) script_.ReportError(missing);
  std::string text = isString ? script_.TokenText : "";
  script_.GetToken();
  return text;
}

std::string ScriptArgs::Text(const char* missing) {
  if (!NextArgument()) return {};
  if (missing && script_.CurrentToken != TK_STRING) script_.ReportError(missing);
  std::string text = script_.TokenText;
  script_.GetToken();
  return text;
}

ScriptSymbol* ScriptArgs::Variable(const char* missing) {
  if (!NextArgument()) return nullptr;
  if (script_.CurrentToken != TK_NAME) {
    script_.ReportError(missing);
    ok_ = false;
    return nullptr;
  }
  return script_.ResolveVariable();
}

void ScriptArgs::SkipRest() {
  while (More()) Number();
}
