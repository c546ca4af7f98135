// The symbol table in the game-state block: hash, chains, overflow from the
// top, exhaustion, lookup modes and the keyword registration.
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/script_messages.h"
#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

// A generated symbol name: the prefix letter and a number.
std::string NumberedName(char prefix, int n) {
  // The prefix keeps sets of names apart and the number makes each name in a set distinct: ('C',
  // 7) gives "C7".
  std::string name(1, prefix);
  name += std::to_string(n);
  return name;
}

// Works on a bare table over its own block, without an interpreter, so no keywords are present and
// a test can predict which record a name gets.
class SymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block = std::make_unique<GameStateBlock>();
    // Filled with 0xEE before Clear runs, so a field that Clear failed to write would show up as
    // garbage. A zeroed block would hide that, since several cleared fields are expected to be 0.
    std::memset(block.get(), 0xEE, sizeof(GameStateBlock));
    table = std::make_unique<ScriptSymbolTable>(block.get());
    table->Clear();
  }
  // Names "C<n>" grouped by hash, until one hash has `count` names.
  std::vector<std::string> Colliding(int count) {
    // The search must end: there are 8500 possible hashes, so at the latest 8500 * (count - 1) + 1
    // names put `count` of them under one hash. The names come back in the order they were
    // generated, and the same count gives the same names on each call.
    std::map<int, std::vector<std::string>> byHash;
    for (int n = 0;; ++n) {
      std::string name = NumberedName('C', n);
      auto& v = byHash[HashSymbol(name.c_str())];
      v.push_back(name);
      if (static_cast<int>(v.size()) == count) return v;
    }
  }
  int IndexOf(const ScriptSymbol* r) const {
    // Byte distance from the first record divided by the record size. The result means something
    // only for a record inside the block, not for the scratch record.
    return static_cast<int>((reinterpret_cast<const uint8_t*>(r) - &block->Symbols[0][0]) / kScriptSymbolSize);
  }
  // Declared before the table, which is built on this memory: members are destroyed in reverse
  // order, so the table goes first.
  std::unique_ptr<GameStateBlock> block;
  std::unique_ptr<ScriptSymbolTable> table;
};

TEST_F(SymbolTableTest, HashFollowsTheNameBytes) {
  EXPECT_EQ(HashSymbol(""), 0);
  EXPECT_EQ(HashSymbol("A"), 65);
  // The second byte weighs 137: 65 + 66 * 137 = 9107, and 9107 % 8500 = 607.
  EXPECT_EQ(HashSymbol("AB"), (65 + 66 * 137) % 8500);
  // Bytes above 0x7F count negative.
  EXPECT_EQ(HashSymbol("\x82\xa0"), std::abs(-126 + -96 * 137) % 8500);
  // The hash is used as a record index, so even a name long enough to wrap the 32-bit sum must
  // land in 0..8499.
  for (const char* n : {"IF", "SCORE", "GS:1", "A_VERY_LONG_NAME_THAT_WRAPS_AROUND_32_BITS"}) {
    int h = HashSymbol(n);
    EXPECT_GE(h, 0);
    EXPECT_LT(h, 8500);
  }
}

TEST_F(SymbolTableTest, ClearEmptiesEveryRecord) {
  EXPECT_EQ(table->CountNamed(), 0);
  EXPECT_EQ(block->SymbolOverflowNext, 8499);
  EXPECT_EQ(block->SymbolTableLead, 0);
  // Samples both ends, the neighbour of record 0 and the middle. A Next of 0 marks the end of a
  // chain, so a cleared record links to nothing.
  for (int i : {0, 1, 4250, 8499}) {
    EXPECT_EQ(table->Record(i)->Code, TK_NAME);
    EXPECT_EQ(table->Record(i)->Value, 0.0f);
    EXPECT_EQ(table->Record(i)->Next, 0);
  }
}

TEST_F(SymbolTableTest, CollisionsTakeRecordsFromTheTop) {
  // Three names with one hash: the first takes the home slot, and the other two need overflow
  // records, handed out from 8499 downwards.
  const auto names = Colliding(3);
  const int home = HashSymbol(names[0].c_str());
  ScriptSymbol* a = table->Find(names[0].c_str(), kSymbolFindOrCreate);
  ScriptSymbol* b = table->Find(names[1].c_str(), kSymbolFindOrCreate);
  ScriptSymbol* c = table->Find(names[2].c_str(), kSymbolFindOrCreate);
  EXPECT_EQ(IndexOf(a), home);
  EXPECT_EQ(IndexOf(b), 8499);
  EXPECT_EQ(IndexOf(c), 8498);
  // After two overflow records the field holds 8498, the record just given out, not 8497. The
  // search for a free record therefore starts at a slot that may already be taken.
  EXPECT_EQ(block->SymbolOverflowNext, 8498);
  // Each stays reachable from its home slot.
  EXPECT_EQ(table->Find(names[2].c_str(), kSymbolMustExist), c);
  EXPECT_EQ(table->Find(names[1].c_str(), kSymbolMustExist), b);
  EXPECT_EQ(table->Find(names[0].c_str(), kSymbolMustExist), a);
}

// Hash 0 makes record 0 the home slot, and index 0 is also the end mark of a chain. The lookup has
// to compare the name in the home slot before it treats 0 as "nothing here".
TEST_F(SymbolTableTest, NameWithHashZeroIsFoundAgain) {
  std::string name;
  // Tries Z0, Z1 and so on until one hashes to 0; the loop ends when `name` has been filled.
  for (int n = 0; name.empty(); ++n) {
    std::string s = NumberedName('Z', n);
    if (HashSymbol(s.c_str()) == 0) name = s;
  }
  ScriptSymbol* r = table->Find(name.c_str(), kSymbolFindOrCreate);
  r->Value = 3;
  EXPECT_EQ(table->Find(name.c_str(), kSymbolMustExist), r);
}

TEST_F(SymbolTableTest, ModesReportMissingAndDuplicate) {
  SymbolError e;
  // kSymbolMustExist creates nothing, so the name is still free for the kSymbolCreate call below.
  EXPECT_EQ(table->Find("X", kSymbolMustExist, &e), nullptr);
  EXPECT_EQ(e, SymbolError::Missing);
  ScriptSymbol* x = table->Find("X", kSymbolCreate, &e);
  EXPECT_EQ(e, SymbolError::None);
  // A duplicate is reported through `e`, yet the existing record is still returned. The next
  // successful call sets `e` back to None, so callers need not clear it themselves.
  EXPECT_EQ(table->Find("X", kSymbolCreate, &e), x);
  EXPECT_EQ(e, SymbolError::Duplicate);
  EXPECT_EQ(table->Find("X", kSymbolFindOrCreate, &e), x);
  EXPECT_EQ(e, SymbolError::None);
}

TEST_F(SymbolTableTest, ExhaustionReportsAndHandsOutTheScratchRecord) {
  SymbolError e = SymbolError::None;
  int made = 0;
  // The bound of 20000 is well above the 8500 records, so the loop ends even if Overflow were
  // never reported.
  for (int n = 0; n < 20000 && e == SymbolError::None; ++n) {
    ScriptSymbol* r = table->Find(NumberedName('V', n).c_str(), kSymbolFindOrCreate, &e);
    ASSERT_NE(r, nullptr);
    r->Value = 1.0f;  // writing the record must stay inside the block or the scratch
    if (e == SymbolError::None) ++made;
  }
  EXPECT_EQ(e, SymbolError::Overflow);
  // An upper bound, not an exact count: record 0 can only be filled by a name that hashes to 0, so
  // the table may report Overflow with that record still empty.
  EXPECT_LE(made, 8500);
  // Record 0 cannot be linked into a chain, so it is never an overflow record.
  ScriptSymbol* more = table->Find("ONE_MORE_NAME", kSymbolFindOrCreate, &e);
  EXPECT_EQ(e, SymbolError::Overflow);
  EXPECT_TRUE(table->IsScratch(more));
  // The loop above may already have written to the scratch record, but it still comes back as a
  // plain name.
  EXPECT_EQ(more->Code, TK_NAME);
  EXPECT_GE(block->SymbolOverflowNext, -1);
}

TEST_F(SymbolTableTest, DamagedChainsEndWhereTheDamageStarts) {
  ScriptSymbol* a = table->Find("A", kSymbolFindOrCreate);
  a->Next = static_cast<int32_t>(HashSymbol("A"));  // a loop onto itself
  EXPECT_EQ(table->Find("B_NOT_THERE", kSymbolMustExist), nullptr);
  EXPECT_NE(table->Find("A", kSymbolMustExist), nullptr);
  a->Next = 123456;  // outside the table
  const auto names = Colliding(2);
  // Both names share a home slot, so the lookup of the second one meets the link of -7. It must
  // stop there and still hand out a record.
  table->Find(names[0].c_str(), kSymbolFindOrCreate)->Next = -7;
  EXPECT_NE(table->Find(names[1].c_str(), kSymbolFindOrCreate), nullptr);
  block->SymbolOverflowNext = 999999;  // a damaged count starts from the top again
  const auto more = Colliding(3);
  EXPECT_NE(table->Find(more[1].c_str(), kSymbolFindOrCreate), nullptr);
}

TEST_F(SymbolTableTest, EmptyNamesNeverTakeARecord) {
  SymbolError e;
  EXPECT_EQ(table->Find(nullptr, kSymbolMustExist, &e), nullptr);
  EXPECT_EQ(e, SymbolError::Missing);
  // The empty name hashes to 0, which would lead to record 0. It gets the scratch record instead,
  // and the write of 5 must leave record 0 at 0.
  ScriptSymbol* r = table->Find("", kSymbolFindOrCreate, &e);
  EXPECT_TRUE(table->IsScratch(r));
  r->Value = 5.0f;
  EXPECT_EQ(table->Record(0)->Value, 0.0f);
  EXPECT_EQ(table->CountNamed(), 0);
}

TEST_F(SymbolTableTest, LongNamesAreCutTo127Bytes) {
  const std::string longName(300, 'L');
  ScriptSymbol* r = table->Find(longName.c_str(), kSymbolFindOrCreate);
  // 127 bytes plus the terminating zero. The lookup below passes all 300 bytes again, so the name
  // must be cut the same way for searching as for storing, or the record would not be found.
  EXPECT_EQ(std::strlen(r->Name), 127u);
  EXPECT_EQ(table->Find(longName.c_str(), kSymbolMustExist), r);
}

TEST_F(ScriptFixture, FreshInterpreterHoldsTheKeywordsOnly) {
  // Two keywords with the same spelling would share one record and make this count fall short. The
  // fixed 396 below has to change together with the keyword list.
  EXPECT_EQ(script->Symbols().CountNamed(), static_cast<int>(kScriptKeywordCount));
  EXPECT_EQ(kScriptKeywordCount, 396u);
  EXPECT_EQ(script->FindSymbol("IF", kSymbolFindOrCreate)->Code, TK_IF);
  EXPECT_EQ(script->FindSymbol("@", kSymbolMustExist)->Code, TK_MACRO_CALL);
  EXPECT_EQ(script->FindSymbol("ENDM", kSymbolMustExist)->Code, TK_ENDMACRO);
  EXPECT_EQ(script->FindSymbol("MOD", kSymbolMustExist)->Code, TK_MOD);
  EXPECT_EQ(script->FindSymbol("VOICE_BG", kSymbolMustExist)->Code, TK_BGVOICE);
  ScriptSymbol* x = script->FindSymbol("X", kSymbolFindOrCreate);
  EXPECT_EQ(x->Code, TK_NAME);
  EXPECT_EQ(x->Value, 0.0f);
  EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(ScriptFixture, KeywordsEnteredTwiceInMode2AreReported) {
  // The fixture's interpreter already holds the keywords, so entering them again in create mode
  // meets an existing record.
  script->InitKeywords(kSymbolCreate);
  EXPECT_FALSE(script->RunFlag);
  ASSERT_FALSE(dialogs.boxes().empty());
  EXPECT_NE(dialogs.boxes()[0].textSjis.find(kMsgAlreadyDefined), std::string::npos);
  // Mode 1 (after a loaded slot) finds them quietly.
  dialogs.clear();
  script->InitKeywords(kSymbolFindOrCreate);
  EXPECT_TRUE(dialogs.boxes().empty());
}

TEST_F(ScriptFixture, MissingNameIsReportedWithItsName) {
  // Label names are kept with their colon, which the report leaves out.
  EXPECT_EQ(script->FindSymbol("NOWHERE:", kSymbolMustExist), nullptr);
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBoxContains("NOWHERE\x82\xc6\x82\xa2\x82\xa4" /* NOWHEREという */));
  EXPECT_FALSE(AnyBoxContains("NOWHERE:"));
}

TEST_F(ScriptFixture, GetVariableUpperCasesAndSetVariableDoesNot) {
  Load("SCORE = 12\r\n");
  RunToEnd();
  EXPECT_EQ(script->GetVariable("score"), 12.0);
  EXPECT_EQ(script->GetVariable("SCORE"), 12.0);
  // The name is taken as written, so this makes a second symbol "score" beside "SCORE".
  // GetVariable cannot reach it, because it upper-cases the name first.
  script->SetVariable("score", 1.0);
  EXPECT_EQ(script->GetVariable("SCORE"), 12.0);
  EXPECT_EQ(script->FindSymbol("score", kSymbolMustExist)->Value, 1.0f);
  // Never used before: created with 0.
  EXPECT_EQ(script->GetVariable("fresh"), 0.0);
  EXPECT_NE(script->FindSymbol("FRESH", kSymbolMustExist), nullptr);
  // The value is stored as a float.
  script->SetVariable("PI", 3.14159265358979);
  // The double is rounded to float on the way in and widened on the way out, so the expected value
  // takes the same route.
  EXPECT_EQ(script->GetVariable("PI"), static_cast<double>(3.14159265358979f));
}

TEST_F(ScriptFixture, FullTableStillRunsStatementsSafely) {
  // Fill the table, then run a script that needs new names.
  SymbolError e = SymbolError::None;
  // Needs no bound on n: the keywords already occupy records, and the rest run out after fewer
  // than 8500 new names.
  for (int n = 0; e == SymbolError::None; ++n) {
    script->Symbols().Find(NumberedName('F', n).c_str(), kSymbolFindOrCreate, &e);
  }
  Load("NEWNAME = 5\r\nOTHER = NEWNAME + 1\r\n");
  RunToEnd();
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBoxContains(kMsgSymbolOverflow));
}

}  // namespace
}  // namespace script_test
