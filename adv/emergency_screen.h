// CEmergency: the panic cover. One picture over the whole game (task group
// key 55, priority 15000, above every other task); every sound of the
// scene stops at once (voice, background voice, music, all sixteen effect
// slots of both effect kinds, both background loops), its own music plays
// when one is named, and the game stands still (the modal flag) until the
// player presses cancel. Then the picture fades out over 20 updates, the
// music ends, the game is given back and the scene's looping sounds play
// again. The screen deletes itself; its creator keeps no pointer.
#pragma once
#include <functional>
#include <string>

#include "engine/input.h"
#include "engine/task.h"
#include "media_objects/sprite.h"

class CEmergency : public Task {
 public:
  static constexpr int kTaskKey = 55;
  // Over everything, the sprite mouse cursor too: the cover hides the game.
  static constexpr float kPriority = 200000.0f;
  static constexpr float kFadeStep = 0.05f;

  // `restoreSounds` plays the scene's looping sounds again when the screen
  // goes (null: nothing). `input` null: the main object's input.
  CEmergency(const std::string& image, const std::string& music, std::function<void()> restoreSounds = {},
             const CInput* input = nullptr);
  ~CEmergency() override;

  void Update() override;
  void Draw() override;

  float Alpha() const { return alpha_; }
  bool Fading() const { return fading_; }
  int Frames() const { return frames_; }
  bool HasPicture() const { return sprite_.IsLoaded(); }

  // Every sound the scene may be playing stops at once: the voice and the
  // background voice, the music, the sixteen effect slots of each effect
  // kind and both background loops.
  static void SilenceEverything();

 private:
  CSprite sprite_;
  int frames_ = 0;
  float alpha_ = 1.0f;
  bool fading_ = false;
  float x_ = 0, y_ = 0;
  std::function<void()> restoreSounds_;
  const CInput* input_;
};
