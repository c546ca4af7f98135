// The SSAD reader over generated files: the header checks, the chunk walk,
// tracks with extra counted bytes, clamps, user data, inheritance and the
// part limits.
#include "media_objects/ssad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/media_objects/ssad_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::SsadBuilder;

using zorbe_test::ParseSsad;

// A root and one picture part: the smallest accepted file.
SsadBuilder Minimal(const SsadBuilder::Header& h = {}) {
  SsadBuilder b(h);
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("PCID", {2});
  return b;
}

TEST(SsadTest, HeaderChecks) {
  struct Case {
    const char* what;
    std::function<void(SsadBuilder::Header&)> change;
    int status;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"valid", [](auto&) {}, 1, true},
      {"version 204799", [](auto& h) { h.version = 204799; }, -1, false},
      {"parts 0", [](auto& h) { h.parts = 0; }, 0, false},
      {"parts 1000", [](auto& h) { h.parts = 1000; }, 0, false},
      {"parts 999", [](auto& h) { h.parts = 999; }, 1, true},
      {"fps 0", [](auto& h) { h.fps = 0; }, 0, false},
      {"fps 1001", [](auto& h) { h.fps = 1001; }, 0, false},
      {"scale 0", [](auto& h) { h.scale = 0; }, 0, false},
      {"scale 65537", [](auto& h) { h.scale = 65537; }, 0, false},
      {"scale 65536", [](auto& h) { h.scale = 65536; }, 1, true},
      {"last frame 9999", [](auto& h) { h.lastFrame = 9999; }, 0, false},
      {"flag 2", [](auto& h) { h.flag = 2; }, 0, false},
      {"flag 1", [](auto& h) { h.flag = 1; }, 1, true},
  };
  for (const Case& c : cases) {
    SsadBuilder::Header h;
    c.change(h);
    int status = 99;
    const auto m = ParseSsad(Minimal(h), &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(m != nullptr, c.accepted) << c.what;
  }
  SsadBuilder bad = Minimal();
  bad.bytes[0] = 'X';
  int status = 99;
  EXPECT_EQ(ParseSsad(bad, &status), nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(SsadParse(bad.bytes.data(), 31, &status), nullptr);
}

// 999 parts are all kept (a byte-sized count would lose them).
TEST(SsadTest, KeepsUpTo999Parts) {
  SsadBuilder b({.parts = 999});
  b.Part(1).Chunk("PAID", {-1});
  for (int i = 1; i < 999; ++i) b.Part(0).Chunk("MYID", {i - 1}).Chunk("PAID", {-1});
  const auto m = ParseSsad(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->partCount, 999);
  ASSERT_EQ(m->parts.size(), 999u);
  EXPECT_EQ(m->parts[998].id, 997);
}

TEST(SsadTest, ChunkWalk) {
  // A first chunk that is not PART refuses the file.
  SsadBuilder early;
  early.Chunk("MYID", {0}).Part(1);
  EXPECT_EQ(ParseSsad(early), nullptr);
  // More PART chunks than the header counts: reading stops, the file stands.
  SsadBuilder more = Minimal();
  more.Part(0).Chunk("PCID", {9});
  auto m = ParseSsad(more);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts[1].pictureIndex, 2);
  // A length that is not a multiple of 4 refuses it.
  SsadBuilder odd = Minimal();
  odd.Str("PCID");
  odd.U32(3);
  odd.U32(0);
  EXPECT_EQ(ParseSsad(odd), nullptr);
  // Data that ends inside a chunk header or a payload ends reading.
  SsadBuilder cut = Minimal();
  cut.Str("PCID");
  EXPECT_NE(ParseSsad(cut), nullptr);
  SsadBuilder shortPayload = Minimal();
  shortPayload.Str("PCID");
  shortPayload.U32(40);
  shortPayload.U32(5);
  m = ParseSsad(shortPayload);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts[1].pictureIndex, 5);
  // The root must come first.
  SsadBuilder noRoot;
  noRoot.Part(0).Part(0);
  EXPECT_EQ(ParseSsad(noRoot), nullptr);
  // Unknown chunks are skipped whole.
  SsadBuilder unknown = Minimal();
  unknown.Chunk("ZZZZ", {1, 2, 3}).Chunk("TBDT", {2});
  m = ParseSsad(unknown);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts[1].blendType, 2);
}

TEST(SsadTest, TracksReadTheirKeysAndSkipExtraCountedBytes) {
  for (int extra : {0, 1, 3}) {
    SsadBuilder b = Minimal();
    b.Track("POSX", 2, {0, 1000, 1, 0, 0, 0, 0, 10, -500, 7, 1, 2, 3, 4}, extra, 1, 5000);
    b.Chunk("PCID", {4});  // read right after the track
    const auto m = ParseSsad(b);
    ASSERT_NE(m, nullptr) << extra;
    const SsadTrack<SsadValueKey>& t = m->parts[1].values[kPosX];
    ASSERT_EQ(t.KeyCount(), 2) << extra;
    EXPECT_EQ(t.inheritFlag, 1);
    EXPECT_EQ(t.inheritRate, 5000);
    EXPECT_EQ(t.keys[0].value, 1000);
    EXPECT_EQ(t.keys[0].interpolation, 1);
    EXPECT_EQ(t.keys[1].frame, 10);
    EXPECT_EQ(t.keys[1].value, -500);
    EXPECT_EQ(t.keys[1].interpolation, 0) << "7 reads as step";
    EXPECT_EQ(t.keys[1].params[3], 4);
    EXPECT_EQ(m->parts[1].pictureIndex, 4) << extra;
  }
  // A count the counted bytes cannot hold stops reading at that chunk.
  SsadBuilder b = Minimal();
  b.Track("POSY", 3, {0, 1, 0, 0, 0, 0, 0});
  b.Chunk("PCID", {4});
  const auto m = ParseSsad(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts[1].values[kPosY].KeyCount(), 0);
  EXPECT_EQ(m->parts[1].pictureIndex, 2);
}

TEST(SsadTest, FlagVertexAndUserDataTracks) {
  SsadBuilder b = Minimal();
  b.Track("HIDE", 2, {0, 1, 0x10005, 0x100});
  std::vector<int32_t> vertex = {3, 1, 2, 3, 4, 5, 6, 7, 8, 2, 0, 0, 0, 0};
  b.Str("VERT");
  b.U32(4 + 56);
  b.U32(0);
  b.U32(0);
  b.U32(1);
  for (int32_t w : vertex) b.U32(static_cast<uint32_t>(w));
  // UDAT: three UKEYs, the last without KEYN.
  SsadBuilder u;
  u.bytes.clear();
  const auto ukey = [&u](int frame, int number, bool withNumber) {
    u.Str("UKEY");
    u.U32(withNumber ? 24 : 12);
    u.Str("KEYT");
    u.U32(4);
    u.U32(static_cast<uint32_t>(frame));
    if (withNumber) {
      u.Str("KEYN");
      u.U32(4);
      u.U32(static_cast<uint32_t>(number));
    }
  };
  ukey(0, 1, true);
  ukey(20, 5, true);
  ukey(40, 0, false);
  b.Str("UDAT");
  b.U32(static_cast<uint32_t>(u.bytes.size()));
  b.U32(0);
  b.U32(0);
  b.bytes.insert(b.bytes.end(), u.bytes.begin(), u.bytes.end());
  b.Chunk("PCID", {6});
  const auto m = ParseSsad(b);
  ASSERT_NE(m, nullptr);
  const SsadPart& p = m->parts[1];
  ASSERT_EQ(p.flags[kHide].KeyCount(), 2);
  EXPECT_EQ(p.flags[kHide].keys[1].frame, 5);
  EXPECT_EQ(p.flags[kHide].keys[1].value, 0);  // the low byte of 0x100
  ASSERT_EQ(p.vertices.KeyCount(), 1);
  EXPECT_EQ(p.vertices.keys[0].offsets[7], 8);
  EXPECT_EQ(p.vertices.keys[0].interpolation, 2);
  ASSERT_EQ(p.userData.KeyCount(), 3);
  EXPECT_EQ(p.userData.keys[1].frame, 20);
  EXPECT_EQ(p.userData.keys[1].number, 5);
  EXPECT_EQ(p.userData.keys[2].number, 0);
  EXPECT_EQ(p.pictureIndex, 6);
}

TEST(SsadTest, FieldClamps) {
  SsadBuilder b = Minimal();
  b.Chunk("AREA", {50, -3, 20, 12000}).Chunk("ORGX", {0xFFFF}).Chunk("ORGY", {20000});
  b.Chunk("CHID", {2, 0x105, 7});
  auto m = ParseSsad(b);
  ASSERT_NE(m, nullptr);
  const SsadPart& p = m->parts[1];
  EXPECT_EQ(p.area[0], 50);
  EXPECT_EQ(p.area[1], 0);
  EXPECT_EQ(p.area[2], 50);  // right below left: right = left
  EXPECT_EQ(p.area[3], 9999);
  EXPECT_EQ(p.originX, -1);
  EXPECT_EQ(p.originY, 9999);
  EXPECT_EQ(p.childCount, 2);
  EXPECT_EQ(p.children, (std::vector<uint8_t>{5, 7}));
  // 1000 children, or fewer identifiers than counted, fail the chunk.
  SsadBuilder many = Minimal();
  many.Chunk("CHID", {1000}).Chunk("PCID", {8});
  m = ParseSsad(many);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts[1].childCount, 0);
  EXPECT_EQ(m->parts[1].pictureIndex, 2);
}

// Inheritance settings come from the first part up the chain with its own
// settings; a chain through a missing part or a cycle copies nothing.
TEST(SsadTest, InheritanceFollowsParentsWithAGuard) {
  SsadBuilder b({.parts = 5});
  b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
  b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("SUCD", {1});  // its own settings
  b.Track("POSX", 0, {}, 0, 1, 7000);
  b.Track("HIDE", 0, {}, 0, 1, 300);
  b.Part(0).Chunk("MYID", {1}).Chunk("PAID", {0}).Chunk("SUCD", {0});    // takes part 1's
  b.Part(0).Chunk("MYID", {2}).Chunk("PAID", {500}).Chunk("SUCD", {0});  // names no part
  b.Part(0).Chunk("MYID", {3}).Chunk("PAID", {3}).Chunk("SUCD", {0});    // its own parent: a cycle
  const auto m = ParseSsad(b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parts[2].values[kPosX].inheritFlag, 1);
  EXPECT_EQ(m->parts[2].values[kPosX].inheritRate, 7000);
  EXPECT_EQ(m->parts[2].flags[kHide].inheritRate, 300);
  EXPECT_EQ(m->parts[3].values[kPosX].inheritRate, 0);
  EXPECT_EQ(m->parts[4].values[kPosX].inheritRate, 0);
}

TEST(SsadTest, LoadsAFile) {
  zorbe_test::TempDir dir("zorbe_ssad");
  const SsadBuilder b = Minimal();
  ASSERT_TRUE(dir.Write("walk.ssa", std::string(b.bytes.begin(), b.bytes.end())));
  int status = 0;
  const auto m = SsadLoad(dir.file("walk.ssa"), &status);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(m->frameRate, 30);
  EXPECT_EQ(m->lastFrame, 59);
  EXPECT_EQ(m->valueScale, 1000);
  EXPECT_EQ(SsadLoad(dir.file("none.ssa"), &status), nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(SsadLoad("", &status), nullptr);
}

}  // namespace
