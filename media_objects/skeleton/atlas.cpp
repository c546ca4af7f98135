// Texture atlas reader and the attachment loader over it.
#include "media_objects/skeleton/atlas.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace skel {

// Turns atlas text into page and region records, then hands those records out as attachments.
// Parse walks the text through a LineReader, one trimmed line at a time, and tells pages from
// regions by blank lines, so a reader call added or skipped shifts the meaning of the lines after
// it. A page comes before its regions because their texture coordinates are divided by the page
// size. The atlas owns its pages and regions; the attachment loader borrows the atlas and passes
// on raw region pointers, so the atlas has to outlive their use.
AtlasTextureLoader g_atlas_texture_loader;

namespace {

// The index of a name is cast straight to AtlasFormat, so the order must follow the enum: "RGB565"
// at index 4 is kRGB565.
const char* const kFormatNames[] = {"",       "Alpha",    "Intensity", "LuminanceAlpha",
                                    "RGB565", "RGBA4444", "RGB888",    "RGBA8888"};
// Same rule for AtlasFilter: "MipMap" at index 3 is kMipMap.
const char* const kFilterNames[] = {"",
                                    "Nearest",
                                    "Linear",
                                    "MipMap",
                                    "MipMapNearestNearest",
                                    "MipMapLinearNearest",
                                    "MipMapNearestLinear",
                                    "MipMapLinearLinear"};

// Stripping whitespace at both ends also removes the '\r' of a CRLF line.
std::string Trim(const char* b, const char* e) {
  while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
  return std::string(b, e);
}

// A name value matches table entry i when the entry starts with the whole
// value; entries are tried from the last down, and no match gives 0.
int LookUp(const char* const* names, int count, const std::string& value) {
  // For the filter "Linear", entries 7 down to 3 fail on their first letter and entry 2 matches.
  for (int i = count - 1; i >= 0; --i) {
    if (std::strncmp(names[i], value.c_str(), value.size()) == 0) return i;
  }
  return 0;
}

bool MatchesName(const char* name, const std::string& value) {
  return std::strncmp(name, value.c_str(), value.size()) == 0;
}

int32_t ParseAtlasInt(const std::string& s) {
  // strtol stops at the first character that doesn't belong to the number and gives 0 when there
  // is none, so "12px" reads 12 and an empty element reads 0. The clamps matter where long is
  // wider than 32 bits.
  const long v = std::strtol(s.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Walks a text buffer it doesn't own and that needs no terminating zero; the buffer must stay
// alive while lines are read.
class LineReader {
 public:
  LineReader(const char* text, size_t length) : p_(text), end_(text + length) {}

  // The next line, trimmed; false when the text is used up.
  bool Next(std::string* line) {
    // A newline at the very end gives no extra empty line: after "a\n" p_ equals end_.
    if (!p_ || p_ >= end_) return false;
    const char* nl = static_cast<const char*>(std::memchr(p_, '\n', static_cast<size_t>(end_ - p_)));
    const char* stop = nl ? nl : end_;
    *line = Trim(p_, stop);
    p_ = nl ? nl + 1 : end_;
    return true;
  }

  // A value line: false when the line is missing or has no ":".
  bool Value(std::string* value) {
    std::string line;
    if (!Next(&line)) return false;
    // The line is consumed even when it has no colon, so a caller can't retry it as something
    // else. The key before the first colon is dropped unread.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    *value = Trim(line.data() + colon + 1, line.data() + line.size());
    return true;
  }

  // A tuple line: its element count (0 for a missing line or one without
  // ":"); elements not present read as empty.
  int Tuple(std::string elements[4]) {
    for (int i = 0; i < 4; ++i) elements[i].clear();
    std::string value;
    if (!Value(&value)) return 0;
    const char* b = value.data();
    const char* e = b + value.size();
    int i = 0;
    // At most three commas split, so "1,2,3,4,5" gives four elements, the last being "4,5". A line
    // with nothing after its colon still counts as one empty element.
    for (; i < 3; ++i) {
      const char* comma = static_cast<const char*>(std::memchr(b, ',', static_cast<size_t>(e - b)));
      if (!comma) break;
      elements[i] = Trim(b, comma);
      b = comma + 1;
    }
    elements[i] = Trim(b, e);
    return i + 1;
  }

 private:
  const char* p_;
  const char* end_;
};

}  // namespace

std::string AtlasFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return "";
  // "/hero.atlas" gives "/", since an empty folder would turn the absolute path into a relative
  // one.
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

std::unique_ptr<Atlas> Atlas::LoadFile(const std::string& path, const AtlasTextureLoader& loader) {
  int length = 0;
  char* data = SkeletonReadFile ? SkeletonReadFile(path.c_str(), &length) : nullptr;
  if (!data) return nullptr;
  std::unique_ptr<Atlas> atlas = Parse(data, length > 0 ? static_cast<size_t>(length) : 0, AtlasFolderOf(path), loader);
  // The buffer can go now because Parse copies names and numbers out of it.
  SkeletonFree(data);
  return atlas;
}

std::unique_ptr<Atlas> Atlas::Parse(const char* text, size_t length, const std::string& folder,
                                    const AtlasTextureLoader& loader) {
  if (!text) return nullptr;
  const AtlasTextureLoader& load = loader ? loader : g_atlas_texture_loader;
  auto atlas = std::make_unique<Atlas>();
  LineReader reader(text, length);
  AtlasImage* image = nullptr;
  std::string line, tuple[4];
  while (reader.Next(&line)) {
    if (line.empty()) {
      // A blank line closes the page, so the next non-blank line is taken as a page name; without
      // one it would be a region name. Repeated blank lines do no harm.
      image = nullptr;
      continue;
    }
    if (!image) {
      auto made = std::make_unique<AtlasImage>();
      made->atlas = atlas.get();
      made->name = line;
      image = made.get();
      atlas->images.push_back(std::move(made));

      int count = reader.Tuple(tuple);
      if (count == 0) return nullptr;
      // The size line is optional and known only by its two elements. With any other count, the
      // tuple just read already is the format line, so no further line is taken.
      if (count == 2) {
        image->width = ParseAtlasInt(tuple[0]);
        image->height = ParseAtlasInt(tuple[1]);
        if (reader.Tuple(tuple) == 0) return nullptr;
      }
      image->format = static_cast<AtlasFormat>(LookUp(kFormatNames, 8, tuple[0]));

      if (reader.Tuple(tuple) == 0) return nullptr;
      image->minFilter = static_cast<AtlasFilter>(LookUp(kFilterNames, 8, tuple[0]));
      image->magFilter = static_cast<AtlasFilter>(LookUp(kFilterNames, 8, tuple[1]));

      std::string repeat;
      if (!reader.Value(&repeat)) return nullptr;
      image->uWrap = image->vWrap = AtlasWrap::kClamp;
      if (!MatchesName("none", repeat)) {
        // The one-letter values are tested first because MatchesName accepts prefixes: "x" would
        // also match "xy" and repeat both axes.
        if (repeat.size() == 1) {
          if (repeat[0] == 'x') image->uWrap = AtlasWrap::kRepeat;
          if (repeat[0] == 'y') image->vWrap = AtlasWrap::kRepeat;
        } else if (MatchesName("xy", repeat)) {
          image->uWrap = image->vWrap = AtlasWrap::kRepeat;
        }
      }

      std::string picture = folder;
      if (!picture.empty() && picture.back() != '/' && picture.back() != '\\') picture += '/';
      picture += image->name;
      if (load) image->texture = load(picture);
      // The texture's own size replaces the one from the text, and has to do so before the regions
      // below divide by it.
      if (image->texture) {
        image->width = image->texture->Width();
        image->height = image->texture->Height();
      }
      continue;
    }

    auto made = std::make_unique<AtlasRegion>();
    AtlasRegion* region = made.get();
    region->name = line;
    region->image = image;
    atlas->regions.push_back(std::move(made));

    std::string value;
    if (!reader.Value(&value)) return nullptr;
    region->rotate = MatchesName("true", value);

    if (reader.Tuple(tuple) != 2) return nullptr;
    region->x = ParseAtlasInt(tuple[0]);
    region->y = ParseAtlasInt(tuple[1]);
    if (reader.Tuple(tuple) != 2) return nullptr;
    region->width = ParseAtlasInt(tuple[0]);
    region->height = ParseAtlasInt(tuple[1]);

    // A page without a size (its picture missing) gives coordinates 0
    // instead of a division by zero.
    const float w = image->width > 0 ? static_cast<float>(image->width) : 0.0f;
    const float h = image->height > 0 ? static_cast<float>(image->height) : 0.0f;
    auto over = [](float value, float size) { return size > 0 ? value / size : 0.0f; };
    region->u = over(static_cast<float>(region->x), w);
    region->v = over(static_cast<float>(region->y), h);
    // A rotated region lies turned on the page, so its height runs along x. With x 10, width 20,
    // height 30 and a page 100 wide, u2 is 0.4 when rotated and 0.3 otherwise.
    if (region->rotate) {
      region->u2 = over(static_cast<float>(region->x) + static_cast<float>(region->height), w);
      region->v2 = over(static_cast<float>(region->y) + static_cast<float>(region->width), h);
    } else {
      region->u2 = over(static_cast<float>(region->x) + static_cast<float>(region->width), w);
      region->v2 = over(static_cast<float>(region->y) + static_cast<float>(region->height), h);
    }

    int count = reader.Tuple(tuple);
    if (count == 0) return nullptr;
    // Splits and pads are optional and recognised by having four elements: the first such line is
    // splits, a second one pads. After each, the next line is read so that tuple ends up holding
    // the original size.
    if (count == 4) {
      region->hasSplits = true;
      for (int i = 0; i < 4; ++i) region->splits[i] = ParseAtlasInt(tuple[i]);
      count = reader.Tuple(tuple);
      if (count == 0) return nullptr;
      if (count == 4) {
        region->hasPads = true;
        for (int i = 0; i < 4; ++i) region->pads[i] = ParseAtlasInt(tuple[i]);
        if (reader.Tuple(tuple) == 0) return nullptr;
      }
    }
    region->originalWidth = ParseAtlasInt(tuple[0]);
    region->originalHeight = ParseAtlasInt(tuple[1]);

    reader.Tuple(tuple);  // count not tested; missing elements read 0
    // Tuple clears its elements first, so a missing line gives 0 here and not the original size
    // read just before.
    region->offsetX = ParseAtlasInt(tuple[0]);
    region->offsetY = ParseAtlasInt(tuple[1]);

    if (!reader.Value(&value)) return nullptr;
    region->index = ParseAtlasInt(value);
  }
  return atlas;
}

AtlasRegion* Atlas::RegionByName(const std::string& name) const {
  // Linear and case-sensitive; with duplicate names the first in file order wins.
  for (const auto& region : regions) {
    if (region->name == name) return region.get();
  }
  return nullptr;
}

void AtlasAttachmentLoader::SetError(const std::string& message, const std::string& detail) {
  // Only the latest failure is kept. A later successful CreateAttachment doesn't reset it, so
  // callers clear it themselves.
  hasError = true;
  error1 = message;
  error2 = detail;
}

void AtlasAttachmentLoader::ClearError() {
  hasError = false;
  error1.clear();
  error2.clear();
}

namespace {

// The region an attachment draws and its place on the atlas page, as region
// and mesh attachments keep them.
template <class RegionUser>
void TakeRegion(RegionUser& attachment, const AtlasRegion& region) {
  // Stored without ownership; the const_cast is needed because the loader sees its atlas as const.
  attachment.region = const_cast<AtlasRegion*>(&region);
  attachment.regionOffsetX = region.offsetX;
  attachment.regionOffsetY = region.offsetY;
  attachment.regionWidth = region.width;
  attachment.regionHeight = region.height;
  attachment.regionOriginalWidth = region.originalWidth;
  attachment.regionOriginalHeight = region.originalHeight;
}

}  // namespace

std::unique_ptr<Attachment> AtlasAttachmentLoader::CreateAttachment(const Skin* /*skin*/, AttachmentKind kind,
                                                                    const std::string& name, const std::string& path) {
  const auto regionOf = [this, &path]() -> const AtlasRegion* {
    const AtlasRegion* region = atlas_ ? atlas_->RegionByName(path) : nullptr;
    if (!region) SetError("Region not found: ", path);
    return region;
  };
  switch (kind) {
    case AttachmentKind::kRegion: {
      const AtlasRegion* region = regionOf();
      if (!region) return nullptr;
      auto attachment = std::make_unique<RegionAttachment>(name);
      TakeRegion(*attachment, *region);
      const float u = region->u, v = region->v, u2 = region->u2, v2 = region->v2;
      // Corners go round the rectangle from (u, v2). The rotated list is the same round started
      // one corner earlier, at (u2, v2), which turns the picture upright again.
      const float plain[8] = {u, v2, u, v, u2, v, u2, v2};
      const float turned[8] = {u2, v2, u, v2, u, v, u2, v};
      std::memcpy(attachment->uvs, region->rotate ? turned : plain, sizeof plain);
      return attachment;
    }
    case AttachmentKind::kBoundingBox: return std::make_unique<BoundingBoxAttachment>(name);
    case AttachmentKind::kMesh:
    case AttachmentKind::kLinkedMesh: {
      const AtlasRegion* region = regionOf();
      if (!region) return nullptr;
      auto attachment = std::make_unique<MeshAttachment>(name);
      TakeRegion(*attachment, *region);
      // A mesh gets the region's bounds and rotate flag here, not finished corner coordinates as a
      // region attachment does.
      attachment->regionU = region->u;
      attachment->regionV = region->v;
      attachment->regionU2 = region->u2;
      attachment->regionV2 = region->v2;
      attachment->regionRotate = region->rotate;
      return attachment;
    }
    case AttachmentKind::kPath: return std::make_unique<PathAttachment>(name);
  }
  // Reached only by a kind outside the cases above, since each of them returns.
  SetError("Unknown attachment type: ", std::to_string(static_cast<int32_t>(kind)));
  return nullptr;
}

}  // namespace skel
