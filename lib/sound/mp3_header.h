// MPEG audio frames: the 4-byte frame header and the walk over a file's
// frames between its ID3 tags (where the audio starts and ends, and how many
// samples it holds).
#pragma once
#include <cstdint>

namespace DaDor {

struct Mp3FrameHeader {
  int layer;    // 0 Layer I, 1 Layer II, 2 Layer III
  int version;  // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
  int bitRateIndex;
  int sampleRateIndex;
  int padding;
  int channels;
  int sampleRate;    // Hz
  int bitRate;       // kbit/s (0: free format)
  int frameLength;   // bytes
  int frameSamples;  // samples per frame
};

// 0 valid, -1 an invalid field, -2 no frame sync.
int Mp3_ParseFrameHeader(const uint8_t* bytes, Mp3FrameHeader* out);

struct Mp3Layout {
  int64_t audioStart;  // after an ID3v2 tag
  int64_t audioEnd;    // before an ID3v1 tag
  int64_t dataStart;   // the first frame
  int64_t dataEnd;
  int64_t totalSamples;
  int frames;
  Mp3FrameHeader first;
};

// The ID3v2 tag's length at the start of `bytes` (0 when there is none).
int64_t Mp3_Id3v2Length(const uint8_t* bytes, int64_t size);
// Walks the frames; 0, or -1 when no real frame is found. A header counts
// only when another of the same stream follows its frame (or the frame ends
// the audio), so sync patterns in tags or junk are passed over, and damage
// between frames is skipped up to the next real frame.
int Mp3_ScanFrames(const uint8_t* bytes, int64_t size, Mp3Layout* out);

}  // namespace DaDor
