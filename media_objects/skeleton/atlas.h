// Texture atlases of skeletons: the ".atlas" text names each page picture and
// the regions cut from it. Lines are identified by their position, not their
// key; see Atlas::Parse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media_objects/skeleton/skeleton_data.h"

namespace skel {

// A loaded page picture. The host supplies the kind (the engine's surfaces);
// a picture that cannot be loaded still gives a texture, with the size the
// host gives an unloaded one.
class AtlasPageTexture {
 public:
  virtual ~AtlasPageTexture() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
};

// Loads the page picture at path (folder and image name joined with "/").
using AtlasTextureLoader = std::function<std::unique_ptr<AtlasPageTexture>(const std::string& path)>;
// The loader Atlas::LoadFile and Atlas::Parse use when given none; the host
// sets it at start-up. Without one, pages get no texture and size 0.
extern AtlasTextureLoader g_atlas_texture_loader;

enum class AtlasFormat : int32_t { kNone, kAlpha, kIntensity, kLuminanceAlpha, kRGB565, kRGBA4444, kRGB888, kRGBA8888 };
enum class AtlasFilter : int32_t {
  kNone,
  kNearest,
  kLinear,
  kMipMap,
  kMipMapNearestNearest,
  kMipMapLinearNearest,
  kMipMapNearestLinear,
  kMipMapLinearLinear,
};
enum class AtlasWrap : int32_t { kClamp = 1, kRepeat = 2 };

struct Atlas;

struct AtlasImage {
  Atlas* atlas = nullptr;
  std::string name;
  AtlasFormat format = AtlasFormat::kNone;
  AtlasFilter minFilter = AtlasFilter::kNone, magFilter = AtlasFilter::kNone;
  AtlasWrap uWrap = AtlasWrap::kClamp, vWrap = AtlasWrap::kClamp;
  std::unique_ptr<AtlasPageTexture> texture;
  int32_t width = 0, height = 0;
};

struct AtlasRegion {
  std::string name;
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u = 0, v = 0, u2 = 0, v2 = 0;
  int32_t offsetX = 0, offsetY = 0;
  int32_t originalWidth = 0, originalHeight = 0;
  int32_t index = 0;
  bool rotate = false;
  bool hasSplits = false, hasPads = false;
  int32_t splits[4] = {};
  int32_t pads[4] = {};
  AtlasImage* image = nullptr;
};

struct Atlas {
  std::vector<std::unique_ptr<AtlasImage>> images;    // file order
  std::vector<std::unique_ptr<AtlasRegion>> regions;  // file order

  // Reads the file through SkeletonReadFile and parses it with the file's
  // folder; nullptr when it cannot be read or is malformed.
  static std::unique_ptr<Atlas> LoadFile(const std::string& path, const AtlasTextureLoader& loader = {});
  // nullptr on any format error (nothing half-built is returned).
  static std::unique_ptr<Atlas> Parse(const char* text, size_t length, const std::string& folder,
                                      const AtlasTextureLoader& loader = {});

  AtlasRegion* RegionByName(const std::string& name) const;
};

// The folder part of an atlas path: up to the last "/" or "\", without it;
// a path whose only separator is its first byte keeps that separator.
std::string AtlasFolderOf(const std::string& path);

// Makes attachments bound to the regions of an atlas. A failed creation
// leaves its reason in error1 (message) and error2 (detail).
class AtlasAttachmentLoader {
 public:
  explicit AtlasAttachmentLoader(const Atlas* atlas) : atlas_(atlas) {}
  std::unique_ptr<Attachment> CreateAttachment(const Skin* skin, AttachmentKind kind, const std::string& name,
                                               const std::string& path);
  void SetError(const std::string& message, const std::string& detail);
  void ClearError();
  bool hasError = false;
  std::string error1, error2;

 private:
  const Atlas* atlas_;
};

}  // namespace skel
