// Loop points from Ogg Vorbis comments: "LOOPSTART=" and "LOOPLENGTH=".
#pragma once
#include <cstdint>

struct vorbis_comment;

namespace DaDor {

struct LoopTags {
  int hasComments;  // 0: the stream has no comments at all
  int start;        // -1 when absent
  int length;       // -1 when absent
};

// Reads the tags from `count` comments; a later comment of a key wins. The
// keys are case-sensitive; the number is read as a signed decimal.
LoopTags LoopTags_Parse(const char* const* comments, int count);
LoopTags LoopTags_FromComments(const vorbis_comment* vc);
// The loop in samples from the tags and the stream's total sample count
// (start and end -1 for none).
void LoopTags_Resolve(const LoopTags* tags, int64_t totalSamples, int* start, int* end);

}  // namespace DaDor
