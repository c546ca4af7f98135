// Full-path conversion: the Windows forms of game paths and the POSIX roots.
#include <gtest/gtest.h>

#include <string>

#include "lib/base/file_path.h"

namespace {
using namespace DaDor;

// Checks how a path and a current directory combine into one full path with backslashes, and how
// names convert between UTF-8, UTF-16 and Shift-JIS. Conv runs the buffer form and returns UTF-8
// for easy comparison; on failure it returns a mark with whatever the buffer then holds, which
// shows whether the output was emptied. Its buffer is one unit longer than the size it passes on,
// and most cases give the current directory explicitly to be independent of the process.
std::string Conv(const char16_t* path, const char16_t* cur, size_t bytes = 4096) {
  std::u16string buf(bytes / 2 + 1, u'#');
  if (File_ConvertFullPath(path, buf.data(), bytes, cur) != 0) return "<fail:" + File_Utf16ToUtf8(buf.c_str()) + ">";
  return File_Utf16ToUtf8(buf.c_str());
}

TEST(FileConvertFullPathTest, WindowsForms) {
  struct Case {
    const char16_t* path;
    const char* expect;
  };
  // A drive without a slash starts at that drive's root, so "D:y" gives "D:\y". Steps above the
  // root are dropped: "C:\a\..\..\b" loses "a", ignores the second "..", and ends as "C:\b". A
  // bare drive keeps no trailing backslash.
  const Case cases[] = {
      {u"a/./b/../c.txt", "C:\\game\\a\\c.txt"},
      {u"\\x.txt", "C:\\x.txt"},
      {u"/x.txt", "C:\\x.txt"},
      {u"D:y", "D:\\y"},
      {u"D:\\y\\z", "D:\\y\\z"},
      {u"C:\\..", "C:"},
      {u"C:\\a\\..\\..\\b", "C:\\b"},
      {u"//srv/share/f", "\\\\srv\\share\\f"},
      {u"\\\\srv\\share\\..\\g", "\\\\srv\\g"},
      {u"a\\\\b//c", "C:\\game\\a\\b\\c"},
      {u"..", "C:"},
      {u".", "C:\\game"},
      {u"", "C:\\game"},
      {nullptr, "C:\\game"},
      {u"ab12:x", "ab12:\\x"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Conv(c.path, u"C:\\game"), c.expect) << File_Utf16ToUtf8(c.path ? c.path : u"(null)");
}

TEST(FileConvertFullPathTest, PosixRoots) {
  struct Case {
    const char16_t* path;
    const char* expect;
  };
  // Three steps up from /home/u/game reach the root, which is written as a single backslash;
  // further steps change nothing.
  const Case cases[] = {
      {u"data/img/a.png", "\\home\\u\\game\\data\\img\\a.png"},
      {u"/etc/x", "\\etc\\x"},
      {u"\\etc\\x", "\\etc\\x"},
      {u"../../..", "\\"},
      {u"../../../../..", "\\"},
      {u"../other", "\\home\\u\\other"},
      {nullptr, "\\home\\u\\game"},
      {u"/", "\\"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Conv(c.path, u"/home/u/game"), c.expect) << File_Utf16ToUtf8(c.path ? c.path : u"(null)");
  // A current directory that is itself the root must not lead to a doubled backslash.
  EXPECT_EQ(Conv(u"a", u"/"), "\\a");
  EXPECT_EQ(Conv(u"a", u"\\home\\u"), "\\home\\u\\a");
}

TEST(FileConvertFullPathTest, BoundsAndLongComponents) {
  // Exactly fitting: "C:\game\ab" is 10 units plus the terminator.
  EXPECT_EQ(Conv(u"ab", u"C:\\game", 22), "C:\\game\\ab");
  EXPECT_EQ(Conv(u"abc", u"C:\\game", 22), "<fail:>") << "one unit too many: refused, output emptied";
  char16_t one[1] = {u'#'};
  // One byte is less than one UTF-16 unit, so not even the terminator fits.
  EXPECT_EQ(File_ConvertFullPath(u"a", one, 1, u"C:\\"), -1) << "no room at all";
  EXPECT_EQ(File_ConvertFullPath(u"a", nullptr, 100, u"C:\\"), -1);

  std::u16string ok(kFilePathComponentMax, u'x');
  std::u16string tooLong(kFilePathComponentMax + 1, u'x');
  std::u16string out;
  EXPECT_TRUE(File_MakeFullPath(ok.c_str(), &out, u"C:\\g"));
  // "C:\g" and the separator make 5 units in front of the component.
  EXPECT_EQ(out.size(), 5 + kFilePathComponentMax);
  EXPECT_FALSE(File_MakeFullPath(tooLong.c_str(), &out, u"C:\\g"));
  EXPECT_FALSE(File_MakeFullPath((u"a\\" + tooLong + u"\\..").c_str(), &out, u"C:\\g")) << "even when removed later";
  std::vector<char16_t> big(8192);
  EXPECT_EQ(File_ConvertFullPath(tooLong.c_str(), big.data(), big.size() * 2, u"C:\\g"), -1);
}

TEST(FileConvertFullPathTest, ProcessCurrentDirectory) {
  std::u16string out;
  ASSERT_TRUE(File_MakeFullPath(u"x.txt", &out));
  // Without this check a shorter result would make size() - 6 wrap around in the substr below.
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(out[0], u'\\') << "the POSIX root";
  EXPECT_EQ(out.substr(out.size() - 6), u"\\x.txt");
}

TEST(FileTextTest, Utf8Utf16RoundTrip) {
  const std::string s = "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80z";  // a é あ 😀 z
  std::u16string w = File_Utf8ToUtf16(s);
  EXPECT_EQ(w, u"a\u00e9\u3042\U0001F600z");
  EXPECT_EQ(File_Utf16ToUtf8(w), s);
  // The literal is split because 'a' is a hex digit and would otherwise be read as part of the
  // escape.
  EXPECT_EQ(File_Utf8ToUtf16("\xFF"
                             "a"),
            u"?a");
  EXPECT_EQ(File_Utf8ToUtf16("\xE3\x81"), u"??") << "truncated sequence: one mark per byte";
  EXPECT_EQ(File_SjisToUtf16("\x82\xa0"), u"\u3042");  // あ
  EXPECT_EQ(File_Utf16ToSjis(u"\u3042x"), "\x82\xa0x");
}

}  // namespace
