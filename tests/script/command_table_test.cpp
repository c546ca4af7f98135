// The command tables (every keyword has one entry, and each entry describes
// its arguments in the form an author's guide can be made from), the
// commands that are not built yet, and the argument reader's rules.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/script_args.h"
#include "script/script_messages.h"
#include "tests/script/script_fixture.h"

namespace {

using script_test::ScriptFixture;

// ---------------------------------------------------------------------------
// The argument signature: "name:kind[=default]" items separated by ", ",
// "[...]" around what may be left out, "..." after a group that repeats.

class SignatureChecker {
 public:
  explicit SignatureChecker(std::string_view text) : text_(text) {}

  // Empty when the whole text is a well-formed signature, else what is wrong.
  std::string Check() {
    if (text_.empty()) return {};
    if (!List()) return error_;
    if (pos_ != text_.size()) return "unexpected '" + std::string(text_.substr(pos_)) + "'";
    return {};
  }

 private:
  bool List() {
    if (!Item()) return false;
    while (text_.substr(pos_, 2) == ", ") {
      pos_ += 2;
      if (!Item()) return false;
    }
    return true;
  }

  bool Item() {
    if (pos_ < text_.size() && text_[pos_] == '[') {
      ++pos_;
      if (!List()) return false;
      if (pos_ >= text_.size() || text_[pos_] != ']') return Fail("missing ']'");
      ++pos_;
      if (text_.substr(pos_, 3) == "...") pos_ += 3;
      return true;
    }
    return Argument();
  }

  bool Argument() {
    const size_t start = pos_;
    while (pos_ < text_.size() && (std::islower(static_cast<unsigned char>(text_[pos_])) ||
                                   (pos_ > start && std::isdigit(static_cast<unsigned char>(text_[pos_])))))
      ++pos_;
    if (pos_ == start) return Fail("an argument needs a lower-case name");
    if (pos_ >= text_.size() || text_[pos_] != ':') return Fail("an argument needs ':kind'");
    ++pos_;
    static const char* const kKinds[] = {"int", "number", "string", "text", "variable", "label"};
    for (const char* kind : kKinds) {
      const std::string_view k(kind);
      if (text_.substr(pos_, k.size()) != k) continue;
      const size_t end = pos_ + k.size();
      if (end < text_.size() && std::isalpha(static_cast<unsigned char>(text_[end]))) continue;
      pos_ = end;
      if (pos_ < text_.size() && text_[pos_] == '=') {
        const size_t value = ++pos_;
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != ']') ++pos_;
        if (pos_ == value) return Fail("'=' needs a default");
      }
      return true;
    }
    return Fail("unknown kind at '" + std::string(text_.substr(pos_)) + "'");
  }

  bool Fail(const std::string& why) {
    error_ = why;
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

TEST(SignatureChecker, AcceptsTheFormAndRefusesTypos) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"layer:int, file:string", true},
      {"layer:int, [x:number, y:number, [angle:number]]", true},
      {"variable:variable, [text:string]...", true},
      {"[frames:int=60]", true},
      {"layer:integer", false},
      {"layer int", false},
      {"layer:int,file:string", false},
      {"[x:number", false},
      {"[frames:int=]", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SignatureChecker(c.text).Check().empty(), c.ok) << c.text;
}

// ---------------------------------------------------------------------------
// The tables

std::string NameOf(int32_t token) {
  const char* name = KeywordName(token);
  return name ? name : "code " + std::to_string(token);
}

TEST(CommandTables, EveryStatementKeywordHasExactlyOneEntry) {
  std::map<int32_t, int> entries;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies())
    for (const CAdvScript::Command& command : family.Commands) ++entries[command.Token];
  for (const auto& [token, count] : entries) EXPECT_EQ(count, 1) << NameOf(token) << " in " << count << " entries";
  // The operators AND, OR, NOT and MOD lie below the statement codes: the
  // expression reader takes them, never the dispatcher.
  for (const ScriptKeyword& keyword : kScriptKeywords) {
    if (keyword.code < kFirstStatementCode) continue;
    EXPECT_TRUE(entries.count(keyword.code)) << keyword.name << " has no table entry";
    EXPECT_EQ(CAdvScript::FindCommand(keyword.code) != nullptr, true) << keyword.name;
  }
}

TEST(CommandTables, EveryEntryDescribesItsArgumentsAndEffect) {
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies()) {
    EXPECT_FALSE(family.Commands.empty()) << family.Name;
    for (const CAdvScript::Command& command : family.Commands) {
      const std::string name = NameOf(command.Token);
      EXPECT_GE(command.Token, kFirstStatementCode) << name;
      EXPECT_LE(command.Token, kLastStatementCode) << name;
      EXPECT_NE(command.Run, nullptr) << name;
      ASSERT_NE(command.Args, nullptr) << name;
      ASSERT_NE(command.Effect, nullptr) << name;
      const std::string effect = command.Effect;
      EXPECT_FALSE(effect.empty()) << name;
      EXPECT_EQ(effect.find('\n'), std::string::npos) << name;
      EXPECT_EQ(SignatureChecker(command.Args).Check(), "") << name << ": " << command.Args;
      // A code that is no keyword and no kind of token (name, number,
      // string, message line) is the resume code of a waiting statement or
      // one that does nothing; it is never written in a scenario.
      const bool tokenKind = command.Token == TK_NAME || command.Token == TK_NUMBER || command.Token == TK_STRING ||
                             command.Token == TK_MESSAGE;
      if (!KeywordName(command.Token) && !tokenKind) {
        EXPECT_TRUE(effect.rfind("(wait", 0) == 0 || effect == "No effect") << name << ": " << effect;
      }
      EXPECT_EQ(CAdvScript::FindCommand(command.Token), &command) << name;
    }
  }
}

TEST(CommandTables, CodesOutsideTheStatementsHaveNoEntry) {
  for (int32_t token : {0, int32_t{TK_LINE_END}, int32_t{','}, int32_t{TK_AND}, kLastStatementCode + 1})
    EXPECT_EQ(CAdvScript::FindCommand(token), nullptr) << token;
}

// ---------------------------------------------------------------------------
// The argument reader

class ArgsFixture : public ScriptFixture {
 protected:
  // Stands on the keyword-like first name of the text.
  void Start(const std::string& text) {
    Load(text);
    dialogs.clear();
  }
  int Errors() const { return static_cast<int>(dialogs.boxes().size()); }
  bool ErrorSays(const char* message) const { return AnyBoxContains(message); }
};

TEST_F(ArgsFixture, SeparatorRules) {
  struct Case {
    const char* text;
    ArgSeparator separator;
    int first, second;  // the two numbers read
    bool commaReported, ok;
    int32_t tokenAfter;
  };
  const Case cases[] = {
      // Skipped: whatever stands before an argument is passed over.
      {"K 1, 2\r\n", ArgSeparator::Skipped, 1, 2, false, true, TK_LINE_END},
      {"K 1 + 1 ; 3\r\n", ArgSeparator::Skipped, 2, 3, false, true, TK_LINE_END},
      // Required: reported, and the argument read all the same.
      {"K 1, 2\r\n", ArgSeparator::Required, 1, 2, false, true, TK_LINE_END},
      {"K 1 ; 2\r\n", ArgSeparator::Required, 1, 2, true, true, TK_LINE_END},
      // RequiredOrStop: reported, nothing more read, the statement writes
      // nothing.
      {"K 1, 2\r\n", ArgSeparator::RequiredOrStop, 1, 2, false, true, TK_LINE_END},
      {"K 1 ; 2\r\n", ArgSeparator::RequiredOrStop, 1, 0, true, false, ';'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Start(c.text);
    ScriptArgs a(*script, c.separator);
    EXPECT_EQ(a.Int("value"), c.first);
    EXPECT_EQ(a.Int("value"), c.second);
    EXPECT_EQ(ErrorSays(kMsgMissingComma), c.commaReported);
    EXPECT_EQ(a.Ok(), c.ok);
    EXPECT_EQ(script->CurrentToken, c.tokenAfter);
  }
}

TEST_F(ArgsFixture, OptionalArgumentsFollowOnlyAfterAComma) {
  Start("K 7.9\r\n");
  ScriptArgs a(*script, ArgSeparator::Required);
  EXPECT_EQ(a.Int("value"), 7);  // truncated toward zero
  EXPECT_EQ(a.OptionalInt("value", 2), 2);
  EXPECT_EQ(a.OptionalNumber("value", 1.5f), 1.5f);
  EXPECT_EQ(script->CurrentToken, TK_LINE_END);

  Start("K -7.9, 3, 4, 5\r\n");
  ScriptArgs b(*script, ArgSeparator::Required);
  EXPECT_EQ(b.Int("value"), -7);
  EXPECT_EQ(b.OptionalInt("value", 2), 3);
  b.SkipRest();
  EXPECT_EQ(script->CurrentToken, TK_LINE_END);
  EXPECT_EQ(Errors(), 0);
}

TEST_F(ArgsFixture, StringsAndTexts) {
  // A string literal: copied, and the token after it current.
  Start("K \"a.png\", 1\r\n");
  ScriptArgs a(*script, ArgSeparator::Skipped);
  EXPECT_EQ(a.String("value", kMsgFileNameMissing), std::optional<std::string>("a.png"));
  EXPECT_EQ(script->CurrentToken, ',');

  // No string: reported when a message is given, the token stays.
  Start("K 5\r\n");
  ScriptArgs b(*script, ArgSeparator::Skipped);
  EXPECT_EQ(b.String("value", kMsgFileNameMissing), std::nullopt);
  EXPECT_TRUE(ErrorSays(kMsgFileNameMissing));
  EXPECT_EQ(script->CurrentToken, TK_NUMBER);

  // StringOrEmpty passes the other token over.
  Start("K 5, \"b\"\r\n");
  ScriptArgs c(*script, ArgSeparator::Skipped);
  EXPECT_EQ(c.StringOrEmpty("value"), "");
  EXPECT_EQ(c.StringOrEmpty("value"), "b");
  EXPECT_EQ(Errors(), 0);

  // Text takes a name as written (upper-cased by the reader).
  Start("K item, label\r\n");
  ScriptArgs d(*script, ArgSeparator::Skipped);
  EXPECT_EQ(d.Text("value"), "ITEM");
  EXPECT_EQ(d.Text("value"), "LABEL");
  EXPECT_EQ(Errors(), 0);
  EXPECT_EQ(script->CurrentToken, TK_LINE_END);
}

TEST_F(ArgsFixture, NumbersOnTheLineAndLiterals) {
  // IntOnLine never reads past the statement's line.
  Start("K \"a\"\r\nB = 4\r\n");
  ScriptArgs a(*script, ArgSeparator::Skipped);
  ASSERT_TRUE(a.String("value"));
  EXPECT_EQ(a.IntOnLine("value"), 0);
  EXPECT_EQ(a.IntOnLine("value"), 0);
  EXPECT_EQ(script->CurrentToken, TK_LINE_END);

  Start("K \"a\", 3, 4\r\n");
  ScriptArgs b(*script, ArgSeparator::Skipped);
  ASSERT_TRUE(b.String("value"));
  EXPECT_EQ(b.IntOnLine("value"), 3);
  EXPECT_EQ(b.IntOnLine("value"), 4);

  struct Case {
    const char* text;
    std::optional<float> value;
    int32_t tokenAfter;
  };
  const Case literals[] = {
      {"K 5\r\n", 5.0f, TK_LINE_END},
      {"K 0\r\n", std::nullopt, TK_NUMBER},
      {"K X\r\n", std::nullopt, TK_NAME},
      {"K\r\n", std::nullopt, TK_LINE_END},
  };
  for (const Case& c : literals) {
    SCOPED_TRACE(c.text);
    Start(c.text);
    ScriptArgs l(*script, ArgSeparator::Skipped);
    EXPECT_EQ(l.NumberLiteral("value"), c.value);
    EXPECT_EQ(script->CurrentToken, c.tokenAfter);
  }
}

TEST_F(ArgsFixture, VariablesTakeArrayElementsAndStopWhenMissing) {
  Start("K A(1 + 1), 3\r\n");
  ScriptArgs a(*script, ArgSeparator::Required);
  ScriptSymbol* v = a.Variable("value", kMsgMissingVariable);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->Name, "A(2)");
  EXPECT_EQ(a.Int("value"), 3);

  Start("K 5, 3\r\n");
  ScriptArgs b(*script, ArgSeparator::Required);
  EXPECT_EQ(b.Variable("value", kMsgMissingVariable), nullptr);
  EXPECT_TRUE(ErrorSays(kMsgMissingVariable));
  EXPECT_FALSE(b.Ok());
  EXPECT_EQ(b.Int("value"), 0);  // nothing more is read
  EXPECT_EQ(script->CurrentToken, TK_NUMBER);
}

}  // namespace
