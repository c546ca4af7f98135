// The skeleton runtime's JSON parser: escapes, numbers, nesting, lookups,
// failure positions and error texts, and bounds (truncated buffers, deep
// nesting) under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/skeleton/json.h"

namespace {

using skel::Json;
using skel::JsonKind;

// Checks the JSON parser through its tree, its lookups and the position it reports on failure.
// Tree owns a parsed root for tests that read values, while ParseJsonExact serves those about
// bounds and errors, whose callers dispose of the root themselves. The error offset belongs to the
// latest Parse and is not kept in a tree, so a test has to read it before parsing again.
struct Tree {
  // The length goes with the pointer, so the parser gets its end from there. A failed parse leaves
  // root null, which is why tests assert it before use.
  explicit Tree(const std::string& text) : root(Json::Parse(text.data(), text.size())) {}
  // The root is released once per Tree, so a Tree must stay a local that nobody copies.
  ~Tree() { Json::Dispose(root); }
  Json* root;
};

// Parses from a heap copy of exactly the text's bytes, so that a read past
// the end is caught by the address sanitizer.
Json* ParseJsonExact(const std::string& text) {
  // The block has no terminator and no spare byte unless the text is empty. It is freed on return,
  // so the tree must hold its own strings.
  std::unique_ptr<char[]> copy(new char[text.size() ? text.size() : 1]);
  if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
  return Json::Parse(copy.get(), text.size());
}

// Takes ints because a value such as 0xC3 does not fit a signed char and could not stand in a
// braced list of char.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// The pair D83D, DE00 joins to code point 1F600, which takes four bytes in UTF-8; 20AC takes three
// and 00E9 two. An escaped zero adds nothing, so "a" and "b" meet. An unknown escape such as \q
// yields the letter itself.
TEST(SkeletonJsonStrings, Escapes) {
  const struct {
    const char* json;
    std::string value;
  } cases[] = {
      {R"("\u00E9")", Bytes({0xC3, 0xA9})},
      {R"("\u00e9")", Bytes({0xC3, 0xA9})},
      {R"("\uD83D\uDE00")", Bytes({0xF0, 0x9F, 0x98, 0x80})},
      {R"("a\u0000b")", "ab"},
      {R"("\u0041")", "A"},
      {R"("\u20AC")", Bytes({0xE2, 0x82, 0xAC})},
      {R"("\uDC00x")", "x"},        // a lone low half gives nothing
      {R"("\uD83Dx")", "x"},        // a high half without a following escape gives nothing
      {R"("\uD83D\u0041y")", "y"},  // a bad low half: nothing, both consumed
      {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
      {R"("\"\\\/\q")", "\"\\/q"},
      {R"("plain text")", "plain text"},
      {R"("")", ""},
  };
  for (const auto& c : cases) {
    Tree t(c.json);
    ASSERT_NE(t.root, nullptr) << c.json;
    EXPECT_EQ(t.root->kind, JsonKind::kString) << c.json;
    EXPECT_EQ(t.root->stringValue, c.value) << c.json;
  }
}

// The texts stop within plain characters, after a backslash, within the hex digits and within the
// second half of a pair, which are the places where a reader looks ahead. Such a string is
// accepted, not refused.
TEST(SkeletonJsonStrings, UnclosedStringEndsAtTheTextEnd) {
  for (const std::string text : {R"("abc)", R"("ab\)", R"("\u00)", R"("\uD83D\u)"}) {
    Json* root = ParseJsonExact(text);
    ASSERT_NE(root, nullptr) << text;
    EXPECT_EQ(root->kind, JsonKind::kString);
    Json::Dispose(root);
  }
}

// The integer is cut toward zero, so -2.9 gives -2, and is held to the 32-bit range: 1e20 gives
// the largest int. A comma or bracket after the digits ends the number without an error.
TEST(SkeletonJsonNumbers, FloatAndTruncatedInt) {
  const struct {
    const char* json;
    float f;
    int i;
  } cases[] = {
      {"2.9", 2.9f, 2},
      {"-2.9", -2.9f, -2},
      {"0", 0, 0},
      {"-0.5", -0.5f, 0},
      {"1e3", 1000, 1000},
      {"12.5e-1", 1.25f, 1},
      {"7,", 7, 7},
      {"3]", 3, 3},
      {"1e20", 1e20f, INT32_MAX},
      {"-1e20", -1e20f, INT32_MIN},
      {"1e300", HUGE_VALF, INT32_MAX},
  };
  for (const auto& c : cases) {
    Tree t(c.json);
    ASSERT_NE(t.root, nullptr) << c.json;
    EXPECT_EQ(t.root->kind, JsonKind::kNumber) << c.json;
    EXPECT_FLOAT_EQ(t.root->floatValue, c.f) << c.json;
    EXPECT_EQ(t.root->intValue, c.i) << c.json;
  }
}

TEST(SkeletonJsonValues, LiteralsArraysAndObjects) {
  Tree t(R"( { "a": [1, "two", true, false, null, {"x": 1}, []], "B": {}, "a": 5 } trailing garbage)");
  ASSERT_NE(t.root, nullptr);
  EXPECT_EQ(t.root->kind, JsonKind::kObject);
  // Both members named "a" are kept and counted. The duplicate just cannot be reached by name.
  EXPECT_EQ(t.root->size, 3);
  const Json* a = Json::Item(t.root, "A");  // case ignored; first occurrence wins
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->kind, JsonKind::kArray);
  EXPECT_EQ(a->size, 7);
  const JsonKind kinds[] = {JsonKind::kNumber, JsonKind::kString, JsonKind::kTrue, JsonKind::kFalse,
                            JsonKind::kNull,   JsonKind::kObject, JsonKind::kArray};
  int n = 0;
  // Elements form a list linked by next. Counting them shows that the list and the size field
  // agree.
  for (const Json* e = a->child; e; e = e->next, ++n) {
    EXPECT_EQ(e->kind, kinds[n]);
    EXPECT_FALSE(e->hasName);
  }
  EXPECT_EQ(n, 7);
  // The "x" in the nested object is not found either, as a lookup covers direct children and does
  // not descend.
  EXPECT_EQ(Json::Item(a, "x"), nullptr);  // array elements never match
  EXPECT_EQ(Json::Item(t.root, "b")->size, 0);
}

// The fallback is for absent members alone. One of the wrong type gives null for a string and 0
// for a number, so "s" read as a float is 0 and not 9.
TEST(SkeletonJsonValues, Accessors) {
  Tree t(R"({"s": "text", "n": 2.5, "t": true, "f": false, "o": {}, "S2": 4})");
  ASSERT_NE(t.root, nullptr);
  EXPECT_STREQ(Json::GetString(t.root, "s", "d"), "text");
  EXPECT_EQ(Json::GetString(t.root, "n", "d"), nullptr);  // present but not a string
  EXPECT_STREQ(Json::GetString(t.root, "missing", "d"), "d");
  EXPECT_FLOAT_EQ(Json::GetFloat(t.root, "n", 9), 2.5f);
  EXPECT_FLOAT_EQ(Json::GetFloat(t.root, "s", 9), 0);
  EXPECT_FLOAT_EQ(Json::GetFloat(t.root, "missing", 9), 9);
  EXPECT_EQ(Json::GetInt(t.root, "n", 9), 2);
  EXPECT_EQ(Json::GetInt(t.root, "t", 9), 1);
  EXPECT_EQ(Json::GetInt(t.root, "f", 9), 0);
  EXPECT_EQ(Json::GetInt(t.root, "o", 9), 0);
  EXPECT_EQ(Json::GetInt(t.root, "missing", 9), 9);
  EXPECT_EQ(Json::GetInt(t.root, "s2", 9), 4);
}

// The offset names the byte where parsing could not go on: in "[1 2]" it is 3, the second number,
// and in "[1, 2" it is 5, the end. A bad number or word counts from its start, so "[tru]" gives 1.
TEST(SkeletonJsonErrors, PositionAndText) {
  const struct {
    std::string json;
    long offset;
  } cases[] = {
      {"", 0},
      {"   ", 3},
      {"x", 0},
      {"{", 1},
      {"[", 1},
      {"[1 2]", 3},
      {"[1,]", 3},
      {"{1: 2}", 1},
      {R"({"a" 1})", 5},
      {R"({"a": 1 "b": 2})", 8},
      {R"({"a": 1,})", 8},
      {"-", 0},
      {"-x", 0},
      {"[tru]", 1},
      {"[1, 2", 5},
      {std::string("[1,\0 2]", 7), 3},  // a zero byte ends the text
  };
  for (const auto& c : cases) {
    Json* root = ParseJsonExact(c.json);
    EXPECT_EQ(root, nullptr) << c.json;
    Json::Dispose(root);
    EXPECT_EQ(Json::ErrorOffset(), c.offset) << c.json;
    // The expected text is the rest of the input up to a zero byte, which c_str() cuts at. For the
    // last case that leaves nothing after the prefix.
    const std::string tail = c.json.substr(static_cast<size_t>(c.offset));
    EXPECT_EQ(skel::JsonErrorText("Invalid skeleton JSON: ", c.json.data(), c.json.size(), Json::ErrorOffset()),
              "Invalid skeleton JSON: " + std::string(tail.c_str()))
        << c.json;
  }
  // Without any text there is no position to report, so the offset is -1 and not 0, the value for
  // an empty text.
  EXPECT_EQ(Json::Parse(nullptr, 10), nullptr);
  EXPECT_EQ(Json::ErrorOffset(), -1);
}

TEST(SkeletonJsonErrors, ErrorTextIsCutAt255Bytes) {
  const std::string text = "[1 " + std::string(1000, 'z') + "]";
  EXPECT_EQ(Json::Parse(text.data(), text.size()), nullptr);
  const std::string message =
      skel::JsonErrorText("Invalid skeleton JSON: ", text.data(), text.size(), Json::ErrorOffset());
  // The prefix has 23 bytes, so 232 of the letters fit. The comparison of the first 24 bytes shows
  // that the cut is made at the end.
  EXPECT_EQ(message.size(), 255u);
  EXPECT_EQ(message.substr(0, 24), "Invalid skeleton JSON: z");
}

TEST(SkeletonJsonBounds, EveryTruncationFailsWithoutReadingPastTheBuffer) {
  const std::string doc =
      R"({"skeleton": {"hash": "h\u00e9"}, "bones": [{"name": "root", "x": -1.5e1}, {"name": "b", "parent": "root"}],)"
      R"( "ok": [true, false, null]})";
  for (size_t n = 0; n < doc.size(); ++n) {
    Json* root = ParseJsonExact(doc.substr(0, n));
    if (root) {
      // Only a prefix that is itself a whole value may parse (none here,
      // because the document is one object).
      ADD_FAILURE() << "prefix of " << n << " bytes parsed";
      Json::Dispose(root);
    }
    // The reported position may be the end of the prefix but not beyond it.
    EXPECT_LE(Json::ErrorOffset(), static_cast<long>(n));
  }
  // Proves that the document itself is valid, so the failures above come from the cut alone.
  Json* whole = ParseJsonExact(doc);
  ASSERT_NE(whole, nullptr);
  Json::Dispose(whole);
}

TEST(SkeletonJsonBounds, DeepNestingFailsCleanly) {
  // Arrays and objects nest by different routes, so the depth limit has to hold for both.
  for (const char* open : {"[", "{\"a\":"}) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += open;
    Json* root = ParseJsonExact(deep);
    EXPECT_EQ(root, nullptr);
    EXPECT_GT(Json::ErrorOffset(), 0);
  }
  // Nesting up to the cap still parses.
  std::string ok(skel::kJsonMaxDepth, '[');
  ok += std::string(skel::kJsonMaxDepth, ']');
  Json* root = ParseJsonExact(ok);
  EXPECT_NE(root, nullptr);
  Json::Dispose(root);
  std::string over(skel::kJsonMaxDepth + 1, '[');
  over += std::string(skel::kJsonMaxDepth + 1, ']');
  EXPECT_EQ(ParseJsonExact(over), nullptr);
  // Offsets count from 0, so this is the first bracket beyond the limit. The parser stops on the
  // way in, before any closing bracket is read.
  EXPECT_EQ(Json::ErrorOffset(), skel::kJsonMaxDepth);
}

// The elements are siblings and not nested, so the depth limit does not apply. Disposal that
// called itself for each next element would go 200001 calls deep.
TEST(SkeletonJsonBounds, LongArrayDisposesWithoutDeepRecursion) {
  std::string text = "[";
  for (int i = 0; i < 200000; ++i) text += "0,";
  text += "0]";
  Json* root = ParseJsonExact(text);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->size, 200001);
  Json::Dispose(root);
}

}  // namespace
