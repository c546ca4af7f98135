/*
 * Turns the loop comments of an Ogg Vorbis stream into a sample range. LoopTags_FromComments makes
 * terminated copies of the counted strings and hands them to LoopTags_Parse; LoopTags_Resolve then
 * combines the two numbers with the stream's length. Absent values travel between these steps as
 * -1.
 */
#include "lib/sound/sound_loop_tags.h"

#include <vorbis/codec.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/charcode.h"

namespace DaDor {

LoopTags LoopTags_Parse(const char* const* comments, int count) {
  LoopTags t{count > 0 ? 1 : 0, -1, -1};
  for (int i = 0; i < count; ++i) {
    const char* s = comments[i];
    if (!s) continue;
    if (std::strncmp(s, "LOOPSTART=", 10) == 0) {
      t.start = CharCode_StrToInt(kCodePageAscii, s + 10);
    } else if (std::strncmp(s, "LOOPLENGTH=", 11) == 0) {
      t.length = CharCode_StrToInt(kCodePageAscii, s + 11);
    }
  }
  return t;
}

LoopTags LoopTags_FromComments(const vorbis_comment* vc) {
  if (!vc || vc->comments <= 0 || !vc->user_comments) return LoopTags{0, -1, -1};
  // Comments are counted strings; keep the parse within each one's length.
  std::vector<std::string> copies;
  std::vector<const char*> ptrs;
  for (int i = 0; i < vc->comments; ++i) {
    const char* s = vc->user_comments[i];
    const int n = vc->comment_lengths ? vc->comment_lengths[i] : (s ? static_cast<int>(std::strlen(s)) : 0);
    copies.emplace_back(s ? std::string(s, static_cast<size_t>(std::max(n, 0))) : std::string());
  }
  // Pointers are taken only once copies has stopped growing: a reallocation moves the strings, and
  // short ones may keep their characters inside the object.
  for (const std::string& s : copies) ptrs.push_back(s.c_str());
  return LoopTags_Parse(ptrs.data(), static_cast<int>(ptrs.size()));
}

// With start 1000 and length 500 the loop is 1000 to 1500; start alone runs to the total, length
// alone begins at 0. A length of 0 counts as absent.
void LoopTags_Resolve(const LoopTags* tags, int64_t totalSamples, int* start, int* end) {
  *start = -1;
  *end = -1;
  if (!tags || !tags->hasComments) return;
  const int total = static_cast<int>(std::clamp<int64_t>(totalSamples, 0, INT_MAX));
  if (tags->start >= 0 && tags->length >= 1) {
    *start = tags->start;
    *end = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(tags->start) + tags->length, INT_MAX));
  } else if (tags->start >= 0) {
    *start = tags->start;
    *end = total;
  } else if (tags->length >= 1) {
    *start = 0;
    *end = tags->length;
  }
}

}  // namespace DaDor
