/*
 * Decodes a motion from bytes into a tree of parts with key-framed tracks. The header is checked
 * first and fixes how many parts are allocated; then a loop reads tag and length, hands the
 * payload to ReadChunk for the current part and moves on by the size it reports. Damage past the
 * header mostly ends the loop and keeps what was read so far, while a few faults refuse the whole
 * motion. Inheritance settings are resolved last, because they need the parent links of all parts.
 */
#include "media_objects/ssad.h"

#include <algorithm>
#include <cstring>

#include "engine/cfile.h"

namespace {

// A little-endian reader that never reads past its end: a short read sets
// the end flag and yields 0.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t U32() {
    // pos_ never exceeds size_, so this unsigned subtraction cannot wrap. A short read also moves
    // to the end.
    if (size_ - pos_ < 4) {
      ended_ = true;
      pos_ = size_;
      return 0;
    }
    uint32_t v = static_cast<uint32_t>(data_[pos_]) | static_cast<uint32_t>(data_[pos_ + 1]) << 8 |
                 static_cast<uint32_t>(data_[pos_ + 2]) << 16 | static_cast<uint32_t>(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  size_t Pos() const { return pos_; }
  size_t Left() const { return size_ - pos_; }
  // Clamping keeps pos_ within size_. Seeking back does not clear the end flag, so one short read
  // still makes the chunk fail.
  void Seek(size_t pos) { pos_ = std::min(pos, size_); }
  const uint8_t* At(size_t pos) const { return data_ + pos; }
  bool Ended() const { return ended_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ended_ = false;
};

// Packs the letters in the order U32 reads them from the file, so "PART" is 0x54524150 on either
// side of a comparison.
constexpr uint32_t Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

int16_t Low16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
uint8_t Low8(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }
// An unknown interpolation falls back to 0, a step, so later code sees only 0 to 3.
uint8_t Interpolation(uint32_t v) {
  const uint8_t i = Low8(v);
  return i <= 3 ? i : 0;
}

int ValueTrackFor(uint32_t tag) {
  // The order must match SsadValueTrack, because the position found here is used as the index into
  // the part's values.
  static const uint32_t kTags[kValueTrackCount] = {Tag("PRIO"), Tag("POSX"), Tag("POSY"), Tag("ANGL"), Tag("SCAX"),
                                                   Tag("SCAY"), Tag("TRAN"), Tag("IMGX"), Tag("IMGY"), Tag("IMGW"),
                                                   Tag("IMGH"), Tag("ORFX"), Tag("ORFY")};
  for (int i = 0; i < kValueTrackCount; ++i)
    if (kTags[i] == tag) return i;
  return -1;
}

int FlagTrackFor(uint32_t tag) {
  if (tag == Tag("HIDE")) return kHide;
  if (tag == Tag("FLPH")) return kFlipH;
  if (tag == Tag("FLPV")) return kFlipV;
  return -1;
}

// The key count of a track's counted bytes: negative 0, above 9999 9999; the
// counted length must hold them.
bool TrackKeyCount(Reader& r, uint32_t length, size_t keySize, int* count) {
  int32_t n = r.I32();
  n = std::clamp(n, 0, 9999);
  // The test for 4 comes first, or the unsigned subtraction would wrap. With 28-byte keys a length
  // of 60 holds (60 - 4) / 28 = 2 keys, so a count of 3 is refused.
  if (length < 4 || (length - 4) / keySize < static_cast<size_t>(n)) return false;
  *count = n;
  return !r.Ended();
}

// The user-data track's counted bytes [begin, end): "UKEY" sub-chunks each
// holding "KEYT" (frame) and "KEYN" (number) sub-chunks.
void ReadUserKeys(Reader& r, size_t begin, size_t end, std::vector<SsadUserKey>& keys) {
  size_t pos = begin;
  // pos stays at or below end because a length past the end stops the walk below; keys already
  // collected are kept.
  while (end - pos >= 8 && keys.size() < 9999) {
    r.Seek(pos);
    const uint32_t tag = r.U32(), length = r.U32();
    const size_t body = pos + 8;
    if (length > end - body) break;
    if (tag == Tag("UKEY")) {
      // A key whose "KEYT" or "KEYN" is missing keeps 0 for that field.
      SsadUserKey key;
      size_t sub = body;
      while (body + length - sub >= 8) {
        r.Seek(sub);
        const uint32_t subTag = r.U32(), subLength = r.U32();
        if (subLength > body + length - (sub + 8)) break;
        // A sub-chunk under 4 bytes is stepped over, since reading it would take bytes of the next
        // one.
        if (subLength >= 4) {
          if (subTag == Tag("KEYT")) key.frame = Low16(r.U32());
          if (subTag == Tag("KEYN")) key.number = static_cast<uint16_t>(r.U32() & 0xFFFF);
        }
        sub += 8 + subLength;
      }
      keys.push_back(key);
    }
    pos = body + length;
  }
}

// One chunk's payload into the part; false when its fields do not fit.
bool ReadChunk(Reader& r, uint32_t tag, uint32_t length, SsadPart& part, size_t* consumed) {
  *consumed = length;
  // Checks the length the chunk declares. Data that ends before that length is caught by the end
  // flag on return.
  const auto need = [&](uint32_t bytes) { return length >= bytes; };
  if (tag == Tag("PART")) {
    if (!need(4)) return false;
    part.type = Low8(r.U32());
  } else if (tag == Tag("NAME")) {
    // read and dropped
  } else if (tag == Tag("MYID")) {
    if (!need(4)) return false;
    part.id = r.I32();
  } else if (tag == Tag("PAID")) {
    if (!need(4)) return false;
    part.parentId = r.I32();
  } else if (tag == Tag("PCID")) {
    if (!need(4)) return false;
    part.pictureIndex = r.I32();
  } else if (tag == Tag("CHID")) {
    if (!need(4)) return false;
    const int32_t n = std::clamp(r.I32(), 0, 9999);
    if (n > 999 || (length - 4) / 4 < static_cast<uint32_t>(n)) return false;
    part.childCount = n;
    part.children.clear();
    // A root's child list is not read; the caller's seek passes over it. This relies on the type
    // already being set, which holds because "PART" is the chunk that opens a part.
    if (part.type != 1)
      for (int i = 0; i < n; ++i) part.children.push_back(Low8(r.U32()));
  } else if (tag == Tag("SUCD")) {
    if (!need(4)) return false;
    part.inheritSource = Low8(r.U32());
  } else if (tag == Tag("TBDT")) {
    if (!need(4)) return false;
    part.blendType = Low8(r.U32());
  } else if (tag == Tag("AREA")) {
    if (!need(16)) return false;
    for (int32_t& v : part.area) v = std::clamp(r.I32(), 0, 9999);
    // Keeps right and bottom from falling below left and top: left 50 with right 20 becomes 50 to
    // 50, a width of 0 and not a negative one.
    part.area[2] = std::max(part.area[2], part.area[0]);
    part.area[3] = std::max(part.area[3], part.area[1]);
  } else if (tag == Tag("ORGX") || tag == Tag("ORGY")) {
    if (!need(4)) return false;
    const int16_t v = static_cast<int16_t>(std::clamp<int>(Low16(r.U32()), -9999, 9999));
    (tag == Tag("ORGX") ? part.originX : part.originY) = v;
  } else {
    const int value = ValueTrackFor(tag), flag = FlagTrackFor(tag);
    const bool vert = tag == Tag("VERT"), udat = tag == Tag("UDAT");
    if (value < 0 && flag < 0 && !vert && !udat) return true;  // unknown: skipped
    // Two leading words the length does not count.
    if (r.Left() < 8) return false;
    // The flag and rate words lie outside the length, so a track of length 60 takes up 68 bytes
    // and consumed must say so, or the next tag would be read 8 bytes too early.
    const uint8_t inheritFlag = Low8(r.U32());
    const uint16_t inheritRate = static_cast<uint16_t>(r.U32() & 0xFFFF);
    *consumed = static_cast<size_t>(length) + 8;
    if (r.Left() < length) return false;
    const size_t counted = r.Pos();
    int n = 0;
    // User data has no key count in front; its keys are found by walking sub-chunks between
    // absolute positions.
    if (udat) {
      SsadTrack<SsadUserKey>& t = part.userData;
      t.inheritFlag = inheritFlag;
      t.inheritRate = inheritRate;
      t.keys.clear();
      ReadUserKeys(r, counted, counted + length, t.keys);
    } else if (value >= 0) {
      // 28 bytes are seven words: frame, value, interpolation and four parameters. The check
      // precedes the first write, so a refused count leaves the track as it was.
      if (!TrackKeyCount(r, length, 28, &n)) return false;
      SsadTrack<SsadValueKey>& t = part.values[static_cast<size_t>(value)];
      t.inheritFlag = inheritFlag;
      t.inheritRate = inheritRate;
      t.keys.assign(static_cast<size_t>(n), SsadValueKey{});
      for (SsadValueKey& k : t.keys) {
        k.frame = Low16(r.U32());
        k.value = r.I32();
        k.interpolation = Interpolation(r.U32());
        for (int32_t& p : k.params) p = r.I32();
      }
    } else if (flag >= 0) {
      if (!TrackKeyCount(r, length, 8, &n)) return false;
      SsadTrack<SsadFlagKey>& t = part.flags[static_cast<size_t>(flag)];
      t.inheritFlag = inheritFlag;
      t.inheritRate = inheritRate;
      t.keys.assign(static_cast<size_t>(n), SsadFlagKey{});
      for (SsadFlagKey& k : t.keys) {
        k.frame = Low16(r.U32());
        k.value = Low8(r.U32());
      }
    } else {
      // 56 bytes are fourteen words: frame, eight offsets, interpolation and four parameters.
      if (!TrackKeyCount(r, length, 56, &n)) return false;
      SsadTrack<SsadVertexKey>& t = part.vertices;
      t.inheritFlag = inheritFlag;
      t.inheritRate = inheritRate;
      t.keys.assign(static_cast<size_t>(n), SsadVertexKey{});
      for (SsadVertexKey& k : t.keys) {
        k.frame = Low16(r.U32());
        for (int32_t& o : k.offsets) o = r.I32();
        k.interpolation = Interpolation(r.U32());
        for (int32_t& p : k.params) p = r.I32();
      }
    }
  }
  return !r.Ended();
}

// Each part takes the inherit flags and rates of the first part up its
// parent chain whose inheritance source is 1. Parent links that name no
// part end the walk, and the walk takes at most as many steps as there are
// parts (a cycle copies nothing).
void ResolveInheritance(SsadMotion& m) {
  const int count = static_cast<int>(m.parts.size());
  for (int i = 1; i < count; ++i) {
    int j = i;
    int steps = 0;
    while (m.parts[static_cast<size_t>(j)].inheritSource == 0 && m.parts[static_cast<size_t>(j)].parentId != -1) {
      // Parent id p names the part at index p + 1, so id 0 is the second part. The sum is 64-bit
      // because the id comes straight from the file and could be the largest int.
      const int64_t next = static_cast<int64_t>(m.parts[static_cast<size_t>(j)].parentId) + 1;
      if (next < 0 || next >= count || ++steps > count) {
        j = -1;
        break;
      }
      j = static_cast<int>(next);
    }
    if (j < 0 || j == i) continue;
    const SsadPart& from = m.parts[static_cast<size_t>(j)];
    // Settings are copied only from parts with source 1, and those are never written to here, so
    // the order in which parts are handled does not matter.
    if (from.inheritSource != 1) continue;
    SsadPart& to = m.parts[static_cast<size_t>(i)];
    // The source-rectangle and origin tracks are left out and keep their own flags and rates.
    for (int t : {kPrio, kPosX, kPosY, kAngle, kScaleX, kScaleY, kTrans}) {
      to.values[static_cast<size_t>(t)].inheritFlag = from.values[static_cast<size_t>(t)].inheritFlag;
      to.values[static_cast<size_t>(t)].inheritRate = from.values[static_cast<size_t>(t)].inheritRate;
    }
    for (int t = 0; t < kFlagTrackCount; ++t) {
      to.flags[static_cast<size_t>(t)].inheritFlag = from.flags[static_cast<size_t>(t)].inheritFlag;
      to.flags[static_cast<size_t>(t)].inheritRate = from.flags[static_cast<size_t>(t)].inheritRate;
    }
  }
}

}  // namespace

std::unique_ptr<SsadMotion> SsadParse(const uint8_t* data, size_t size, int* status) {
  int dummy = 0;
  int& st = status ? *status : dummy;
  st = 0;
  if (!data || size < kSsadHeaderSize || std::memcmp(data, "SSAD", 4) != 0) return nullptr;
  Reader r(data, size);
  r.U32();
  const int32_t version = r.I32();
  if (version < kSsadMinVersion) {
    st = -1;
    return nullptr;
  }
  r.U32();  // not used
  // Declarators are evaluated from left to right, so these reads follow the file's field order; as
  // arguments of one call they would have no fixed order.
  const int32_t lastFrame = r.I32(), flag = r.I32(), parts = r.I32(), fps = r.I32(), scale = r.I32();
  if (lastFrame < 0 || lastFrame >= 9999 || (flag != 0 && flag != 1) || parts < 1 || parts > 999 || fps < 1 ||
      fps > 1000 || scale < 1 || scale > 65536)
    return nullptr;
  // From here on status stays 1 even when null is returned, so callers must test the pointer as
  // well.
  st = 1;
  auto m = std::make_unique<SsadMotion>();
  m->partCount = parts;
  m->valueScale = scale;
  m->frameRate = static_cast<uint16_t>(fps);
  m->lastFrame = static_cast<uint16_t>(lastFrame);
  // Parts the chunks never reach keep their default values; the part count is not lowered.
  m->parts.assign(static_cast<size_t>(parts), SsadPart{});

  int index = -1;
  while (r.Left() >= 8) {
    const uint32_t tag = r.U32(), length = r.U32();
    // An odd length refuses the whole file, unlike a chunk that merely does not fit.
    if (length % 4 != 0) return nullptr;
    if (tag == Tag("PART")) {
      // More "PART" chunks than the header announced end the reading, before index could point
      // past the parts.
      if (++index >= parts) break;
    } else if (index < 0) {
      return nullptr;  // a chunk before the first part
    }
    const size_t payload = r.Pos();
    size_t consumed = 0;
    const bool ok = ReadChunk(r, tag, length, m->parts[static_cast<size_t>(index)], &consumed);
    if (!ok) break;
    // Needed for chunks that are skipped unread, such as "NAME", whose length ReadChunk does not
    // compare with the data left.
    if (consumed > size - payload) break;
    r.Seek(payload + consumed);
  }
  if (index < 0) return nullptr;
  ResolveInheritance(*m);
  // The first part has to be the root; a motion that starts with another type is refused even if
  // its chunks were all readable.
  if (m->parts[0].type != 1) return nullptr;
  return m;
}

std::unique_ptr<SsadMotion> SsadLoad(const std::string& path, int* status) {
  if (status) *status = 0;
  if (path.empty()) return nullptr;
  CFile file;
  if (file.Load(path) != 0 || !file.Buffer) return nullptr;
  return SsadParse(file.Buffer, static_cast<size_t>(file.Size), status);
}
