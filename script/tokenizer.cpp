// The reader: GetToken over the joined Shift-JIS text, StartAt, and the two
// line helpers.
#include <algorithm>
#include <cstring>

#include "engine/path_util.h"
#include "script/adv_script.h"
#include "script/script_messages.h"

namespace {

constexpr size_t kNameKeep = 126;  // characters of a name that are kept

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLead(char c) { return IsSjisLeadByte(static_cast<unsigned char>(c)); }

}  // namespace

void CAdvScript::StartAt(const char* position) {
  // The text is ours; positions handed in point into it.
  char* p = const_cast<char*>(position);
  PrevChar = ' ';
  CurChar = *p;
  ReadPos = p + 1;
  NextChar = *ReadPos;
  GetToken();
}

int CAdvScript::GetToken() {
  TokenText[0] = '\0';

  // Blanks: every byte 1..32 except the line feed.
  while (CurChar >= 1 && CurChar <= 32 && CurChar != '\n') Advance();

  // Comments run to the line feed (which stays current) or the end.
  if (CurChar == '#') {
    while (CurChar != '\n' && CurChar != '\0') Advance();
  }
  if (CurChar == '/' && NextChar == '/') {
    while (CurChar != '\n' && CurChar != '\0') Advance();
  }

  const char c = CurChar;
  if (c == ':' || c == '_' || IsLetter(c)) {
    size_t n = 0;
    bool colon = false;
    while (CurChar == ':' || CurChar == '_' || CurChar == '@' || IsLetter(CurChar) || IsDigit(CurChar)) {
      char ch = CurChar;
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
      if (ch == ':') colon = true;
      if (n < kNameKeep) TokenText[n++] = ch;
      Advance();
    }
    TokenText[n] = '\0';
    if (colon) {
      CurrentToken = TK_EOF;
    } else {
      ScriptSymbol* r = FindSymbol(TokenText, kSymbolFindOrCreate);
      CurrentToken = r ? r->Code : TK_NAME;
    }
    return CurrentToken;
  }
  if (c == '@') {
    Advance();
    return CurrentToken = TK_MACRO_CALL;
  }
  if (IsDigit(c)) {
    float value = 0.0f;
    while (IsDigit(CurChar)) {
      value = value * 10.0f + static_cast<float>(CurChar - '0');
      Advance();
    }
    if (CurChar == '.') {
      Advance();
      // Digits beyond the eighteenth add nothing a float could hold.
      int64_t divisor = 10;
      while (IsDigit(CurChar)) {
        if (divisor < 1000000000000000000LL) {
          value = value + static_cast<float>(CurChar - '0') / static_cast<float>(divisor);
          divisor *= 10;
        }
        Advance();
      }
    }
    TokenNumber = value;
    return CurrentToken = TK_NUMBER;
  }
  if (c == '"') {
    ReadStringToken();
    return CurrentToken = TK_STRING;
  }
  if (IsLead(c) || (c == '<' && PrevChar == '\n')) {
    ReadMessageToken();
    return CurrentToken = TK_MESSAGE;
  }
  if (c == '\0') return CurrentToken = TK_EOF;  // the reader stays on the end

  Advance();
  // Punctuation is its own (signed) character code.
  // NOLINTNEXTLINE(bugprone-signed-char-misuse)
  return CurrentToken = static_cast<signed char>(c);
}

void CAdvScript::ReadStringToken() {
  Advance();  // the opening quote
  size_t n = 0;
  bool tooLong = false;
  for (;;) {
    if (CurChar == '"') break;
    if (CurChar == '\n' || CurChar == '\0') {
      TokenText[n] = '\0';
      ReportError(kMsgMissingQuote);
      break;
    }
    if (n >= kTokenTextMax) {
      // Over 4,096 bytes: reported once, the rest is read but not kept.
      if (!tooLong) {
        tooLong = true;
        TokenText[n] = '\0';
        ReportError(kMsgStringTooLong);
      }
    } else {
      TokenText[n++] = CurChar;
    }
    Advance();
  }
  TokenText[n] = '\0';
  // Past the closing quote or the line feed; the end of the text stays.
  if (CurChar != '\0') Advance();
}

void CAdvScript::ReadMessageToken() {
  MessageStart = ReadPos - 1;
  size_t n = 0;
  bool tooLong = false;
  auto append = [&](char ch) {
    if (n >= kTokenTextMax) {
      if (!tooLong) {
        tooLong = true;
        TokenText[n] = '\0';
        ReportError(kMsgStringTooLong);
      }
      return;
    }
    TokenText[n++] = ch;
  };
  // A block of non-empty lines; it ends at an empty line or the end of the
  // text. Lines may end in CR LF or a lone LF.
  while (CurChar != '\n' && CurChar != '\0') {
    if (CurChar == '\r' && NextChar == '\n') break;  // an empty line
    while (CurChar != '\0' && CurChar != '\r' && CurChar != '\n') {
      char ch = CurChar;
      append(ch);
      Advance();
      if (IsLead(ch) && CurChar != '\0' && CurChar != '\r' && CurChar != '\n') {
        append(CurChar);
        Advance();
      }
    }
    append('\n');
    if (CurChar == '\0') break;
    if (CurChar == '\r') Advance();
    if (CurChar == '\n') Advance();
  }
  // The final line feed becomes the terminator.
  if (n > 0 && TokenText[n - 1] == '\n') --n;
  TokenText[n] = '\0';
  // The empty line's carriage return; its line feed is the next token.
  if (CurChar == '\r') Advance();
}

int CAdvScript::LineOfPosition(const char* p) {
  auto it = lineCache_.find(p);
  if (it != lineCache_.end()) return it->second;
  int line = 1;
  if (p > TextStart + 4) {
    const char* end = (p[-2] == '\n') ? p - 2 : p - 1;
    // Counted on from the last position asked about, forwards or back.
    if (!countedTo_ || countedTo_ < TextStart) {
      countedTo_ = TextStart;
      countedLineFeeds_ = 0;
    }
    if (end >= countedTo_)
      countedLineFeeds_ += static_cast<int>(std::count(countedTo_, end, '\n'));
    else
      countedLineFeeds_ -= static_cast<int>(std::count(end, countedTo_, '\n'));
    countedTo_ = end;
    line = 1 + countedLineFeeds_;
  }
  lineCache_.emplace(p, line);
  return line;
}

const char* CAdvScript::PositionOfLine(int line) {
  auto it = posCache_.find(line);
  if (it != posCache_.end()) return it->second;
  const char* pos = TextStart;
  const char* end = TextStart + textSize_;
  for (int i = 2; i < line && pos < end; ++i) {
    const char* lf = static_cast<const char*>(std::memchr(pos, '\n', static_cast<size_t>(end - pos)));
    if (!lf) {
      pos = end;  // beyond the last line: the end of the text
      break;
    }
    pos = lf + 1;
  }
  posCache_.emplace(line, pos);
  return pos;
}
