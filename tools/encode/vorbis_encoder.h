// An Ogg Vorbis encoder over libvorbisenc for generated material: the sample
// tools' sounds and movies and the tests' and benches' fixtures. Samples come
// from a function, so the same settings and samples give the same bytes.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace encode {

struct VorbisSettings {
  int channels = 1;
  int rate = 22050;
  float quality = 0.3f;               // libvorbisenc's VBR quality, -0.1 to 1
  int serial = 0;                     // the Ogg stream's serial number
  std::vector<std::string> comments;  // "KEY=value"
};

// A sample of frame `frame` (from 0) and channel `channel`, -1 to 1.
using SampleSource = std::function<float(long frame, int channel)>;

// Which pages AppendPages takes from an Ogg stream: the full ones only, or
// all that it holds (the last one cut short).
enum class PageTake { Full, Flush };

// Appends the pages `take` gives of `stream` to `out`, in order; `fill`
// (with Full) asks for pages of about that many bytes of packet data.
void AppendPages(ogg_stream_state& stream, PageTake take, std::vector<uint8_t>& out, int fill = 0);

// One Vorbis stream in one Ogg logical stream. The packets go into Stream();
// the caller takes the pages from it (AppendPages) where they go in its file.
class VorbisEncoder {
 public:
  explicit VorbisEncoder(const VorbisSettings& settings);
  ~VorbisEncoder();
  VorbisEncoder(const VorbisEncoder&) = delete;
  VorbisEncoder& operator=(const VorbisEncoder&) = delete;

  // False when libvorbisenc refused the settings; nothing else then works.
  bool Ok() const { return ok_; }
  ogg_stream_state& Stream() { return stream_; }

  // The header packets into the stream: the first, which a file's first page
  // for this stream holds alone, then the other two.
  void PutFirstHeader();
  void PutOtherHeaders();
  // Encodes the frames up to `until` (not included) from `source`; the
  // packets that are finished go into the stream.
  void EncodeUntil(long until, const SampleSource& source);
  // Ends the sound: the last packets (the very last marked as the stream's
  // end) go into the stream.
  void End();
  long FramesDone() const { return done_; }

 private:
  void PutFinishedPackets();

  ogg_packet headers_[3]{};
  int channels_ = 1;
  bool ok_ = false;
  long done_ = 0;
  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
};

// A whole Ogg Vorbis file of `frames` frames in memory; empty when
// libvorbisenc refused the settings.
std::vector<uint8_t> EncodeVorbis(const VorbisSettings& settings, long frames, const SampleSource& source);

}  // namespace encode
