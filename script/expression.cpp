// The float32 expression evaluator (recursive descent straight from the
// token stream) and variable references with array indices.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/adv_script.h"
#include "script/script_messages.h"

// Works out script expressions as float32 values while reading the tokens, with no tree built in
// between. Control goes from the loosest binding to the tightest: EvalExpression for AND, OR and
// NOT, then EvalCompare, EvalSum, EvalTerm, SignedFactor and EvalFactor, which calls back into
// EvalExpression for parentheses and into ResolveVariable for names. A step expects its first
// token in CurrentToken and normally leaves there the first token it could not use. Array indices
// and MOD go through TruncateToInt, which drops the fraction, gives 0 for NaN and clamps what an
// int cannot hold.
int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(value);
}

// The name is copied before GetToken moves on to the next token's text. An array element is an
// ordinary symbol whose name holds the worked-out indices: A(1, 2.9) looks up "A(1,2)".
ScriptSymbol* CAdvScript::ResolveVariable() {
  char name[128];
  CopyTextField(name, sizeof name, TokenText);
  GetToken();
  if (CurrentToken != '(') {
    ScriptSymbol* r = FindSymbol(name, kSymbolFindOrCreate);
    TokenNumber = r->Value;
    return r;
  }
  StrCatChecked(name, "(");
  for (;;) {
    GetToken();
    float v = EvalExpression();
    StrCatChecked(name, IntToString(TruncateToInt(v)).c_str());
    if (CurrentToken != ',') break;
    StrCatChecked(name, ",");
  }
  if (CurrentToken != ')') ReportError(kMsgMissingParen);
  StrCatChecked(name, ")");
  ScriptSymbol* r = FindSymbol(name, kSymbolFindOrCreate);
  TokenNumber = r->Value;
  GetToken();
  return r;
}

float CAdvScript::EvalExpression() {
  // Parentheses and indices nest through here; a script that nests deeper
  // than any real one gets an error instead of exhausting the stack.
  if (expressionDepth_ >= kMaxExpressionDepth) {
    ReportError(kMsgSyntax);
    TokenNumber = 0.0f;
    return 0.0f;
  }
  ++expressionDepth_;
  auto operand = [this]() -> float {
    // NOT covers the whole comparison after it: NOT 1 = 2 is NOT (1 = 2), which gives 1.
    if (CurrentToken == TK_NOT) {
      GetToken();
      return EvalCompare() == 0.0f ? 1.0f : 0.0f;
    }
    return EvalCompare();
  };
  float value = operand();
  // AND and OR share one level and run left to right, so 1 OR 0 AND 0 is (1 OR 0) AND 0, which is
  // 0. The right side is evaluated even when the left decides the result, because its tokens have
  // to be read.
  while (CurrentToken == TK_AND || CurrentToken == TK_OR) {
    const int32_t op = CurrentToken;
    GetToken();
    const float rhs = operand();
    if (op == TK_AND) {
      value = (value != 0.0f && rhs != 0.0f) ? 1.0f : 0.0f;
    } else {
      value = (value != 0.0f || rhs != 0.0f) ? 1.0f : 0.0f;
    }
  }
  --expressionDepth_;
  TokenNumber = value;
  return value;
}

float CAdvScript::EvalCompare() {
  const float lhs = EvalSum();
  enum { kNone, kEq, kNe, kLt, kLe, kGt, kGe } op = kNone;
  if (CurrentToken == '=') {
    op = kEq;
    GetToken();
  } else if (CurrentToken == '<') {
    GetToken();
    // "<>" and "<=" arrive as two tokens. When neither follows, the token just read already starts
    // the right side, so no further GetToken is made.
    if (CurrentToken == '>') {
      op = kNe;
      GetToken();
    } else if (CurrentToken == '=') {
      op = kLe;
      GetToken();
    } else {
      op = kLt;
    }
  } else if (CurrentToken == '>') {
    GetToken();
    if (CurrentToken == '=') {
      op = kGe;
      GetToken();
    } else {
      op = kGt;
    }
  }
  if (op == kNone) {
    TokenNumber = lhs;
    return lhs;
  }
  const float rhs = EvalSum();
  bool r = false;
  switch (op) {
    case kEq: r = lhs == rhs; break;
    case kNe: r = lhs != rhs; break;
    case kLt: r = lhs < rhs; break;
    case kLe: r = lhs <= rhs; break;
    case kGt: r = lhs > rhs; break;
    case kGe: r = lhs >= rhs; break;
    case kNone: break;
  }
  TokenNumber = r ? 1.0f : 0.0f;
  return TokenNumber;
}

float CAdvScript::EvalSum() {
  float value = EvalTerm();
  while (CurrentToken == '+' || CurrentToken == '-') {
    const int32_t op = CurrentToken;
    GetToken();
    const float rhs = EvalTerm();
    value = (op == '+') ? value + rhs : value - rhs;
  }
  TokenNumber = value;
  return value;
}

float CAdvScript::SignedFactor() {
  if (CurrentToken == '+' || CurrentToken == TK_INT) {
    GetToken();
    return EvalFactor();
  }
  // The minus takes in one factor, and EvalTerm calls this on both sides of an operator, so 6 / -2
  // gives -3.
  if (CurrentToken == '-') {
    GetToken();
    return -EvalFactor();
  }
  return EvalFactor();
}

float CAdvScript::EvalTerm() {
  float value = SignedFactor();
  while (CurrentToken == '*' || CurrentToken == '/' || CurrentToken == TK_MOD) {
    const int32_t op = CurrentToken;
    GetToken();
    const float rhs = SignedFactor();
    if (op == '*') {
      value = value * rhs;
    } else if (op == '/') {
      if (rhs == 0.0f) {
        ReportError(kMsgDivideByZero);
        value = 0.0f;
      } else {
        value = value / rhs;
      }
    } else {
      // MOD on the values truncated toward zero; a divisor that truncates to
      // 0 (0.5 as well as 0) is a division by zero.
      const int a = TruncateToInt(value);
      const int b = TruncateToInt(rhs);
      if (b == 0) {
        ReportError(kMsgDivideByZero);
        value = 0.0f;
      } else if (b == -1) {
        value = 0.0f;  // also for INT_MIN, whose quotient would not fit
      } else {
        value = static_cast<float>(a % b);
      }
    }
  }
  TokenNumber = value;
  return value;
}

float CAdvScript::EvalFactor() {
  float value = 0.0f;
  switch (CurrentToken) {
    case TK_NUMBER:
      // Taken before GetToken, which may put the next token's number in TokenNumber.
      value = TokenNumber;
      GetToken();
      break;
    case TK_NAME: value = ResolveVariable()->Value; break;
    case '(':
      GetToken();
      value = EvalExpression();
      if (CurrentToken != ')') ReportError(kMsgMissingParen);
      GetToken();
      break;
    default: ReportError(kMsgSyntax); break;
  }
  TokenNumber = value;
  return value;
}
