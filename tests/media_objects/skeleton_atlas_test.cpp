// Atlas reader: optional size, split and pad lines, rotated regions, CR
// trimming, missing page pictures, folders and the attachment loader.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/skeleton/atlas.h"

namespace {

using skel::Atlas;
using skel::AtlasPageTexture;
using skel::AtlasRegion;

// Carries just a size, which is what the atlas needs to turn pixel positions into texture
// coordinates, so the tests need no picture files.
class FakeTexture : public AtlasPageTexture {
 public:
  FakeTexture(int w, int h) : w_(w), h_(h) {}
  int Width() const override { return w_; }
  int Height() const override { return h_; }

 private:
  int w_, h_;
};

// Page pictures by path; an unknown path gives a texture of size 0, as an
// unloaded surface has.
struct FakePictures {
  // Width and height by path. The key must be the path after joining with the folder, such as
  // "art/page1.png".
  std::map<std::string, std::pair<int, int>> sizes;
  // Records each request in order, including those for unknown paths.
  std::vector<std::string> asked;
  // The returned function refers to this object, which must outlive its use.
  skel::AtlasTextureLoader Loader() {
    return [this](const std::string& path) -> std::unique_ptr<AtlasPageTexture> {
      asked.push_back(path);
      auto it = sizes.find(path);
      // A texture of size 0 is a different case from a null texture: the first replaces the page
      // size, the second leaves the size line in force.
      if (it == sizes.end()) return std::make_unique<FakeTexture>(0, 0);
      return std::make_unique<FakeTexture>(it->second.first, it->second.second);
    };
  }
};

// Each region covers a different set of optional lines: "head band" has split and pad and a space
// in its name, "arm" is rotated and has neither, "leg" has a split without a pad. The first page
// has a size line, the second has none, and the text opens with a blank line.
const char kTwoPages[] =
    "\n"
    "page1.png\n"
    "size: 64,32\n"
    "format: RGBA8888\n"
    "filter: Linear,MipMapNearestLinear\n"
    "repeat: none\n"
    "head band\n"
    "  rotate: false\n"
    "  xy: 2, 4\n"
    "  size: 10, 20\n"
    "  split: 1, 2, 3, 4\n"
    "  pad: 5, 6, 7, 8\n"
    "  orig: 12, 22\n"
    "  offset: 1, 2\n"
    "  index: -1\n"
    "arm\n"
    "  rotate: true\n"
    "  xy: 20, 0\n"
    "  size: 8, 16\n"
    "  orig: 8, 16\n"
    "  offset: 0, 0\n"
    "  index: 3\n"
    "\n"
    "page2.png\n"
    "format: RGB565\n"
    "filter: Nearest,Nearest\n"
    "repeat: xy\n"
    "leg\n"
    "  rotate: false\n"
    "  xy: 4, 8\n"
    "  size: 4, 4\n"
    "  split: 0, 0, 0, 0\n"
    "  orig: 6, 7\n"
    "  offset: 0, 0\n"
    "  index: 2";  // no final line end

// Copies the text without a terminator and leaves the spare last byte unset, so the parser has to
// stop by the length it is given. The copy is freed on return, so names checked afterwards must be
// held by the atlas itself.
std::unique_ptr<Atlas> ParseAtlasExact(const std::string& text, const std::string& folder, FakePictures& pictures) {
  std::unique_ptr<char[]> copy(new char[text.size() + 1]);
  std::memcpy(copy.get(), text.data(), text.size());
  return Atlas::Parse(copy.get(), text.size(), folder, pictures.Loader());
}

// Puts a carriage return before each line feed, turning "a\nb" into "a\r\nb". A last line without
// a line feed stays as it is.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(SkeletonAtlas, PagesRegionsAndOptionalLines) {
  // Both kinds of line end must give the same atlas. A carriage return left on a line would spoil
  // the page paths, the region names and the last value of the line.
  for (const bool crlf : {false, true}) {
    FakePictures pictures;
    pictures.sizes["art/page1.png"] = {64, 32};
    pictures.sizes["art/page2.png"] = {16, 16};
    const std::string text = crlf ? WithCrLf(kTwoPages) : std::string(kTwoPages);
    auto atlas = ParseAtlasExact(text, "art", pictures);
    ASSERT_NE(atlas, nullptr) << crlf;
    ASSERT_EQ(atlas->images.size(), 2u);
    ASSERT_EQ(atlas->regions.size(), 3u);
    EXPECT_EQ(pictures.asked, (std::vector<std::string>{"art/page1.png", "art/page2.png"}));

    const auto& p1 = *atlas->images[0];
    EXPECT_EQ(p1.name, "page1.png");
    EXPECT_EQ(p1.format, skel::AtlasFormat::kRGBA8888);
    // The filter line names the minifying filter first, then the magnifying one.
    EXPECT_EQ(p1.minFilter, skel::AtlasFilter::kLinear);
    EXPECT_EQ(p1.magFilter, skel::AtlasFilter::kMipMapNearestLinear);
    EXPECT_EQ(p1.uWrap, skel::AtlasWrap::kClamp);
    EXPECT_EQ(p1.vWrap, skel::AtlasWrap::kClamp);
    const auto& p2 = *atlas->images[1];
    EXPECT_EQ(p2.format, skel::AtlasFormat::kRGB565);  // without a size line
    EXPECT_EQ(p2.uWrap, skel::AtlasWrap::kRepeat);
    EXPECT_EQ(p2.vWrap, skel::AtlasWrap::kRepeat);
    // With no size line, the width comes from the loaded texture.
    EXPECT_EQ(p2.width, 16);

    const AtlasRegion* head = atlas->RegionByName("head band");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->image, &p1);
    EXPECT_FALSE(head->rotate);
    EXPECT_EQ(head->x, 2);
    EXPECT_EQ(head->y, 4);
    EXPECT_EQ(head->width, 10);
    EXPECT_EQ(head->height, 20);
    EXPECT_TRUE(head->hasSplits);
    EXPECT_TRUE(head->hasPads);
    // The four values keep their order in the text, so index 3 of "1, 2, 3, 4" is 4 and index 0 of
    // the pads is 5.
    EXPECT_EQ(head->splits[3], 4);
    EXPECT_EQ(head->pads[0], 5);
    EXPECT_EQ(head->originalWidth, 12);
    EXPECT_EQ(head->originalHeight, 22);
    EXPECT_EQ(head->offsetX, 1);
    EXPECT_EQ(head->offsetY, 2);
    EXPECT_EQ(head->index, -1);
    // Coordinates are pixels divided by the page size, 64 by 32. The far edges add the region's
    // size: 2 + 10 = 12 across and 4 + 20 = 24 down.
    EXPECT_FLOAT_EQ(head->u, 2.0f / 64);
    EXPECT_FLOAT_EQ(head->v, 4.0f / 32);
    EXPECT_FLOAT_EQ(head->u2, 12.0f / 64);
    EXPECT_FLOAT_EQ(head->v2, 24.0f / 32);

    const AtlasRegion* arm = atlas->RegionByName("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_TRUE(arm->rotate);
    EXPECT_FALSE(arm->hasSplits);
    EXPECT_EQ(arm->originalWidth, 8);
    EXPECT_EQ(arm->index, 3);
    // The text gives the size before turning, 8 by 16, so on the page the region spans 16 across
    // and 8 down: 36/64 and 8/32.
    EXPECT_FLOAT_EQ(arm->u2, (20.0f + 16) / 64);  // rotated: height across
    EXPECT_FLOAT_EQ(arm->v2, (0.0f + 8) / 32);

    const AtlasRegion* leg = atlas->RegionByName("leg");
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->image, &p2);
    // A split of four zeros still counts as present; the flag follows the line, not its values.
    EXPECT_TRUE(leg->hasSplits);
    EXPECT_FALSE(leg->hasPads);  // the line after the split is the untrimmed size
    EXPECT_EQ(leg->originalWidth, 6);
    EXPECT_EQ(leg->originalHeight, 7);
    EXPECT_EQ(leg->index, 2);  // last line without "\n"
    // Divided by 16, the width of the second page's texture.
    EXPECT_FLOAT_EQ(leg->u, 4.0f / 16);

    EXPECT_EQ(atlas->RegionByName("Arm"), nullptr);  // case-sensitive
    // A lookup needs the whole name; the first word of "head band" isn't enough.
    EXPECT_EQ(atlas->RegionByName("head"), nullptr);
  }
}

// Only "x", "y" and "xy" turn on repeating; an empty or unknown word clamps both directions.
TEST(SkeletonAtlas, RepeatAndRotateValues) {
  const struct {
    const char* repeat;
    skel::AtlasWrap u, v;
  } cases[] = {
      {"none", skel::AtlasWrap::kClamp, skel::AtlasWrap::kClamp},
      {"", skel::AtlasWrap::kClamp, skel::AtlasWrap::kClamp},
      {"x", skel::AtlasWrap::kRepeat, skel::AtlasWrap::kClamp},
      {"y", skel::AtlasWrap::kClamp, skel::AtlasWrap::kRepeat},
      {"xy", skel::AtlasWrap::kRepeat, skel::AtlasWrap::kRepeat},
      {"z", skel::AtlasWrap::kClamp, skel::AtlasWrap::kClamp},
  };
  for (const auto& c : cases) {
    FakePictures pictures;
    const std::string text = std::string("p.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: ") + c.repeat +
                             "\nr\n rotate: \n xy: 0, 0\n size: 1, 1\n orig: 1, 1\n offset: 0, 0\n index: -1\n";
    auto atlas = ParseAtlasExact(text, "", pictures);
    ASSERT_NE(atlas, nullptr) << c.repeat;
    EXPECT_EQ(atlas->images[0]->uWrap, c.u) << c.repeat;
    EXPECT_EQ(atlas->images[0]->vWrap, c.v) << c.repeat;
    EXPECT_TRUE(atlas->regions[0]->rotate);                        // an empty value matches "true"
    EXPECT_EQ(pictures.asked, std::vector<std::string>{"p.png"});  // no folder, no separator
  }
}

TEST(SkeletonAtlas, MalformedTextGivesNoAtlas) {
  const std::string good =
      "p.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nr\n rotate: false\n xy: 0, 0\n size: 1, 1\n"
      " orig: 1, 1\n offset: 0, 0\n index: -1\n";
  FakePictures pictures;
  // Shows that the unchanged text parses, so each failure below is due to the one edit made to it.
  ASSERT_NE(ParseAtlasExact(good, "", pictures), nullptr);
  const struct {
    const char* what;
    const char* from;
    const char* to;
  } cases[] = {
      {"format line without colon", "format: RGBA8888", "format RGBA8888"},
      {"filter line without colon", "filter: Linear,Linear", "filter"},
      {"repeat line without colon", "repeat: none", "repeat none"},
      {"rotate line without colon", "rotate: false", "rotate false"},
      {"position with three values", "xy: 0, 0", "xy: 0, 0, 0"},
      {"size with one value", "size: 1, 1", "size: 1"},
      {"untrimmed size line without colon", "orig: 1, 1", "orig"},
      {"index line without colon", "index: -1", "index"},
  };
  for (const auto& c : cases) {
    std::string text = good;
    // The pattern must occur in the good text, otherwise find returns npos and replace throws.
    // Only the first match is changed.
    text.replace(text.find(c.from), std::strlen(c.from), c.to);
    EXPECT_EQ(ParseAtlasExact(text, "", pictures), nullptr) << c.what;
  }
  // Every truncation inside a region before its index line fails; none
  // reads past the text.
  for (size_t n = good.find("\nr\n") + 3; n < good.find(" index"); ++n) {
    EXPECT_EQ(ParseAtlasExact(good.substr(0, n), "", pictures), nullptr) << n;
  }
  // A page name needs its property lines after it.
  EXPECT_EQ(ParseAtlasExact("p.png\n", "", pictures), nullptr);
  EXPECT_EQ(ParseAtlasExact("p.png\nformat: A\nfilter: Linear,Linear\nrepeat: none\nr\n", "", pictures), nullptr);
}

TEST(SkeletonAtlas, MissingPagePictureGivesZeroCoordinates) {
  FakePictures pictures;  // nothing loads: size 0
  auto atlas = ParseAtlasExact(kTwoPages, "art", pictures);
  ASSERT_NE(atlas, nullptr);
  // The texture's size wins over the size line, which says 64 by 32.
  EXPECT_EQ(atlas->images[0]->width, 0);
  const AtlasRegion* head = atlas->RegionByName("head band");
  // Dividing by a page width of 0 would give infinity, so the coordinates are expected to be 0
  // instead.
  EXPECT_EQ(head->u, 0.0f);
  EXPECT_EQ(head->v2, 0.0f);
  // Without any loader the size line is kept.
  auto plain = Atlas::Parse(kTwoPages, sizeof kTwoPages - 1, "",
                            [](const std::string&) { return std::unique_ptr<AtlasPageTexture>(); });
  ASSERT_NE(plain, nullptr);
  // A null texture leaves the size from the text in place, so the coordinates can still be
  // computed: (2 + 10) / 64.
  EXPECT_EQ(plain->images[0]->width, 64);
  EXPECT_FLOAT_EQ(plain->RegionByName("head band")->u2, 12.0f / 64);
}

TEST(SkeletonAtlas, FolderOfPath) {
  // The cut is at the last separator of either kind, so "a/b\c.atlas" gives "a/b". A separator at
  // the very start is kept as the folder, and a bare file name gives an empty one.
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"a/b.atlas", "a"}, {"a\\b\\c.atlas", "a\\b"}, {"a/b\\c.atlas", "a/b"}, {"a\\b/c.atlas", "a\\b"},
      {"/x.atlas", "/"},  {"x.atlas", ""},           {"\\x.atlas", "\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(skel::AtlasFolderOf(c.path), c.folder) << c.path;
}

// ReadFromMap is a plain function without a context argument, so it finds its files through this
// pointer. A test must set it before the hook runs.
std::map<std::string, std::string>* g_files = nullptr;
// Returns null for an unknown path and leaves the length alone. Otherwise the buffer comes from
// SkeletonAlloc and passes to the caller; its extra byte is neither set nor counted in the length.
char* ReadFromMap(const char* path, int* length) {
  auto it = g_files->find(path);
  if (it == g_files->end()) return nullptr;
  char* buffer = static_cast<char*>(skel::SkeletonAlloc(it->second.size() + 1));
  std::memcpy(buffer, it->second.data(), it->second.size());
  *length = static_cast<int>(it->second.size());
  return buffer;
}

TEST(SkeletonAtlas, LoadFileReadsThroughTheHostHook) {
  std::map<std::string, std::string> files{{"data\\chara\\hero.atlas", kTwoPages}};
  g_files = &files;
  auto saved = skel::SkeletonReadFile;
  skel::SkeletonReadFile = ReadFromMap;
  FakePictures pictures;
  auto atlas = Atlas::LoadFile("data\\chara\\hero.atlas", pictures.Loader());
  // The hook returns null for this path, and the load then gives no atlas.
  EXPECT_EQ(Atlas::LoadFile("data\\chara\\missing.atlas", pictures.Loader()), nullptr);
  // Put back before the first ASSERT, which leaves the test at once on failure and would otherwise
  // leave the hook in place for later tests.
  skel::SkeletonReadFile = saved;
  ASSERT_NE(atlas, nullptr);
  // The folder keeps its backslashes, and the page name is joined to it with a forward slash.
  EXPECT_EQ(pictures.asked.front(), "data\\chara/page1.png");
}

TEST(SkeletonAtlas, AttachmentLoader) {
  FakePictures pictures;
  pictures.sizes["page1.png"] = {64, 32};
  auto atlas = ParseAtlasExact(kTwoPages, "", pictures);
  ASSERT_NE(atlas, nullptr);
  skel::AtlasAttachmentLoader loader(atlas.get());

  // The third argument names the attachment, the fourth the atlas region to look up; the two
  // needn't match.
  auto region = loader.CreateAttachment(nullptr, skel::AttachmentKind::kRegion, "hat", "head band");
  ASSERT_NE(region, nullptr);
  auto* r = static_cast<skel::RegionAttachment*>(region.get());
  EXPECT_EQ(r->name, "hat");
  const AtlasRegion* head = atlas->RegionByName("head band");
  EXPECT_EQ(r->region, head);
  // Four corners as u, v pairs, starting at (u, v2) and going by way of (u, v) and (u2, v) to (u2,
  // v2).
  const float plain[8] = {head->u, head->v2, head->u, head->v, head->u2, head->v, head->u2, head->v2};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(r->uvs[i], plain[i]) << i;
  // The untrimmed width from the orig line, not the packed width of 10.
  EXPECT_EQ(r->regionOriginalWidth, 12);
  EXPECT_EQ(r->regionOffsetY, 2);

  auto turned = loader.CreateAttachment(nullptr, skel::AttachmentKind::kRegion, "arm", "arm");
  const AtlasRegion* arm = atlas->RegionByName("arm");
  // The same four corners moved on by one place: the last pair of the plain order comes first.
  const float rotated[8] = {arm->u2, arm->v2, arm->u, arm->v2, arm->u, arm->v, arm->u2, arm->v};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(static_cast<skel::RegionAttachment*>(turned.get())->uvs[i], rotated[i]);

  // A linked mesh is created as an ordinary mesh, with the rotation flag taken from the region.
  auto mesh = loader.CreateAttachment(nullptr, skel::AttachmentKind::kLinkedMesh, "m", "arm");
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->kind, skel::AttachmentKind::kMesh);
  EXPECT_TRUE(static_cast<skel::MeshAttachment*>(mesh.get())->regionRotate);

  // Paths and bounding boxes draw no picture, so an empty region name is no error for them.
  EXPECT_EQ(loader.CreateAttachment(nullptr, skel::AttachmentKind::kPath, "p", "")->kind, skel::AttachmentKind::kPath);
  EXPECT_EQ(loader.CreateAttachment(nullptr, skel::AttachmentKind::kBoundingBox, "b", "")->kind,
            skel::AttachmentKind::kBoundingBox);

  // On failure the result is null and the message is split in two, a fixed part and the name or
  // number at fault.
  EXPECT_EQ(loader.CreateAttachment(nullptr, skel::AttachmentKind::kMesh, "m", "nothing"), nullptr);
  EXPECT_EQ(loader.error1, "Region not found: ");
  EXPECT_EQ(loader.error2, "nothing");
  // Empties the first message so that the next checks see only the second failure.
  loader.ClearError();
  EXPECT_EQ(loader.CreateAttachment(nullptr, static_cast<skel::AttachmentKind>(9), "x", "x"), nullptr);
  EXPECT_EQ(loader.error1, "Unknown attachment type: ");
  EXPECT_EQ(loader.error2, "9");
}

}  // namespace
