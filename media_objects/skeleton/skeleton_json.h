// The skeleton file reader: turns the JSON text of a skeleton into
// SkeletonData, binding region and mesh attachments to an atlas.
//
// Everything read from the file is checked before it is used: required
// members, weighted vertex lists (bone counts and indices), triangle indices,
// path lengths, deform frames, draw-order offsets and constraint timelines
// in a skeleton without constraints fail with an error text instead of
// building data that the runtime would read out of bounds.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "media_objects/skeleton/atlas.h"
#include "media_objects/skeleton/skeleton_data.h"

namespace skel {

struct Json;

class SkeletonJson {
 public:
  explicit SkeletonJson(const Atlas* atlas);
  ~SkeletonJson();
  SkeletonJson(const SkeletonJson&) = delete;
  SkeletonJson& operator=(const SkeletonJson&) = delete;

  float scale = 1;  // multiplies every length and position read

  // nullptr on failure; then Error() says why (at most 255 bytes).
  std::unique_ptr<SkeletonData> Parse(const char* text, size_t length);
  const std::string& Error() const { return error_; }

 private:
  struct Reader;
  AtlasAttachmentLoader loader_;
  std::string error_;
};

}  // namespace skel
