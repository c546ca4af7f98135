// CSpriteMotion: one SSAD motion of a profile sprite with its frame clock
// and loop range. Sprite frames count at 60 a second; a motion frame lasts
// 60 / frame rate sprite frames (at least one, so rates above 60 play one
// motion frame per sprite frame).
//
// Without auto-restart the motion is baked once at load; with auto-restart
// the loaded data is kept and baked again on every Start (only the motion
// being shown holds baked data). A motion that cannot be baked (bake option
// 0, or too large to bake) is evaluated frame by frame when drawn. The
// draw order of every frame is cached.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SsadMotion;

class CSpriteMotion {
 public:
  CSpriteMotion();
  virtual ~CSpriteMotion();
  CSpriteMotion(const CSpriteMotion&) = delete;
  CSpriteMotion& operator=(const CSpriteMotion&) = delete;

  // Reads the motion file; false (nothing changed) when the reader refuses
  // it.
  bool Load(uint8_t bakeOption, bool autoRestart, const std::string& path);
  // The same over a motion already read.
  bool LoadData(uint8_t bakeOption, bool autoRestart, std::unique_ptr<SsadMotion> data);
  // Bakes: in place without auto-restart, from the kept data with it.
  void Start();
  // Frees the play data (the kept data stays for a later Start).
  void Stop();
  // Sets the sprite frame, wrapping into the loop range when looping and
  // clamping to start..end.
  void SetFrame(int frame);
  // The draw order of every frame of the play data.
  void BuildFrameCache();
  void Free();

  // The draw order of motion frame f: cached, or built now (without a cache);
  // empty for a motion whose cache was refused as too large.
  std::vector<int32_t> DrawOrder(int f) const;

  const SsadMotion* PlayData() const { return play_.get(); }
  int CurrentFrame() const { return current_; }
  int EndFrame() const { return end_; }
  int FrameStep() const { return frameStep_; }
  int ValueScale() const { return valueScale_; }
  bool Baked() const { return baked_; }

  int loopStart = 0;
  int loop = 1;
  bool useDrawOrderCache = true;

 private:
  int loadedEnd_ = 100;
  std::unique_ptr<SsadMotion> play_;
  std::unique_ptr<SsadMotion> source_;
  int current_ = 0;
  int start_ = 0, end_ = 100;
  int frameRate_ = 30;
  int valueScale_ = 10000;
  int frameStep_ = 1;
  uint8_t bakeOption_ = 1;
  bool autoRestart_ = false;
  bool baked_ = false;
  std::vector<std::vector<int32_t>> cache_;
  bool cacheRefused_ = false;  // "Motion Error..": the motion draws nothing
};
