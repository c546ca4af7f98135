// SSAD motion files: a binary sprite motion, a tree of parts that each cut a
// rectangle out of one of a profile sprite's pictures, with key-framed
// tracks (position, angle, scale, opacity, visibility, flips, priority,
// source-rectangle and origin offsets, corner offsets and user data).
//
// A 32-byte header ("SSAD", version >= 204800, last frame < 9999, flag 0 or
// 1, 1..999 parts, 1..1000 frames a second, value scale 1..65536) and then
// chunks (tag, length a multiple of 4, payload) to the end; a "PART" chunk
// starts the next part and every other chunk belongs to the latest part.
// Track chunks carry an inherit flag and rate in front of their counted
// bytes. Every count, length and index is checked against the data it
// describes: a chunk that does not fit stops reading there.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SsadValueKey {
  int16_t frame = 0;
  int32_t value = 0;          // fixed point at the motion's value scale
  uint8_t interpolation = 0;  // 0 step, 1 linear, 2 hermite, 3 bezier
  int32_t params[4] = {};     // thousandths
};
struct SsadFlagKey {
  int16_t frame = 0;
  uint8_t value = 0;
};
struct SsadUserKey {
  int16_t frame = 0;
  uint16_t number = 0;
};
struct SsadVertexKey {
  int16_t frame = 0;
  int32_t offsets[8] = {};  // x, y of the top-left, top-right, bottom-right, bottom-left corners
  uint8_t interpolation = 0;
  int32_t params[4] = {};
};

template <class Key>
struct SsadTrack {
  uint8_t inheritFlag = 0;
  uint16_t inheritRate = 0;  // 1/10000
  std::vector<Key> keys;
  int KeyCount() const { return static_cast<int>(keys.size()); }
};

// The value tracks, by index.
enum SsadValueTrack {
  kPrio,
  kPosX,
  kPosY,
  kAngle,
  kScaleX,
  kScaleY,
  kTrans,
  kImgX,
  kImgY,
  kImgW,
  kImgH,
  kOrfX,
  kOrfY,
  kValueTrackCount
};
// The flag tracks, by index.
enum SsadFlagTrack { kHide, kFlipH, kFlipV, kFlagTrackCount };

struct SsadPart {
  uint8_t type = 0;      // 0 drawn picture part, 1 root, 3 hit area; others are not drawn
  int32_t area[4] = {};  // source rectangle left, top, right, bottom
  int16_t originX = 0, originY = 0;
  int32_t id = 0;
  int32_t parentId = 0;
  int32_t childCount = 0;
  std::vector<uint8_t> children;
  int32_t pictureIndex = 0;
  uint8_t inheritSource = 0;  // 0 the parent's inheritance settings, 1 its own
  uint8_t blendType = 0;      // 0 alpha, 1 multiply, 2 add, 3 subtract
  std::array<SsadTrack<SsadValueKey>, kValueTrackCount> values;
  std::array<SsadTrack<SsadFlagKey>, kFlagTrackCount> flags;
  SsadTrack<SsadUserKey> userData;
  SsadTrack<SsadVertexKey> vertices;
};

struct SsadMotion {
  int32_t partCount = 0;   // up to 999: an int, not a byte
  int32_t valueScale = 0;  // 1..65536: 65536 does not fit 16 bits
  uint16_t frameRate = 0;
  uint16_t lastFrame = 0;
  std::vector<SsadPart> parts;
};

inline constexpr int32_t kSsadMinVersion = 204800;
inline constexpr size_t kSsadHeaderSize = 32;

// Reads the file through the engine's file reader. status: 1 a valid
// header, 0 a bad one (or no file), -1 a version that is too old. Null when
// the file is refused.
std::unique_ptr<SsadMotion> SsadLoad(const std::string& path, int* status);
// The same over bytes in memory.
std::unique_ptr<SsadMotion> SsadParse(const uint8_t* data, size_t size, int* status);
