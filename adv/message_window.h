// CAdvText: the message window. A task (group key 51, priority 4100) that
// slides up from below the screen when it opens and down when it closes,
// reveals the current line at the user's message speed, shows the speaker's
// name on a plate (the default plate sprite with the name, or a plate
// picture of the speaker's own), an optional face sprite, and a prompt
// sprite once the line is complete. Its texts are CText objects: the line
// through the markup layout (tags, typewriter reveal), the name whole. The
// window's buttons, sliders and system-menu dialog are not part of it yet.
#pragma once
#include <memory>
#include <string>

#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "script/presentation_interfaces.h"

class CAdvText : public AdvMessageWindow {
 public:
  static constexpr int kTaskKey = 51;
  static constexpr float kPriority = 4100.0f;
  static constexpr int kSlideFrames = 30;
  enum WindowState { kOpening = 0, kOpen = 1, kClosing = 2, kHidden = 4 };

  // Reads the messagewindow element of the system settings file at
  // `layoutPath` (window sprite, position, text area, face position); an
  // empty path or a file that cannot be read leaves the defaults.
  explicit CAdvText(const std::string& layoutPath);
  ~CAdvText() override;
  // The settings screen's font switch: the text and the name in that face.
  void SetFontFace(const std::string& faceSjis);

  void Open() override;
  void Close() override;
  void HideByUser() override;
  void Restore() override;
  bool IsMessageComplete() override;
  void SetMessage(int32_t colour, const std::string& textSjis) override;
  void RevealAll() override;
  void ResetAutoWait() override { AutoWait = 0; }
  bool LoadWindow(const std::string& file) override;
  void SetSpeakerName(const std::string& nameSjis) override;
  void SetNamePlateImage(const std::string& file) override;
  void SetFaceSprite(const std::string& file) override;
  void ApplyLayout(const MessageWindowLayout& layout) override;
  bool SetFaceSkin(const std::string& utf8Name) override;
  void LoadWindowParts(const std::string& file) override;

  void Update() override;
  void Draw() override;

  bool IsVisible() const { return state_ == kOpening || state_ == kOpen; }
  int State() const { return state_; }
  float Slide() const { return slide_; }
  int FrameCounter() const { return frame_; }
  float RevealCount() const { return reveal_; }
  float NamePlateAlpha() const { return plateAlpha_; }
  const std::string& SpeakerName() const { return speaker_; }
  bool HasFace() const { return face_ != nullptr; }
  bool HasWindowParts() const { return parts_ != nullptr; }
  float X() const { return x_; }
  float Y() const { return y_; }
  int TextX() const { return textX_; }
  int TextY() const { return textY_; }
  int NameX() const { return plateX_; }
  int NameY() const { return plateY_; }
  const CText& Text() const { return text_; }
  const CText& NameText() const { return name_; }
  // The reveal time of the message's last character (-1: none).
  int LastRevealTime() const;

 private:
  static std::unique_ptr<CSprite> LoadSprite(const std::string& file);
  bool PKeyHeld() const;

  int frame_ = 0;
  CText text_;
  CText name_;
  std::string message_;
  float reveal_ = 0;
  float plateAlpha_ = 0;
  bool plateShown_ = false;
  int plateX_ = 0, plateY_ = 0;
  int nameTextX_ = 0, nameTextY_ = 0;
  std::string speaker_;
  std::unique_ptr<CSprite> plateSprite_;
  std::unique_ptr<CSurface> plateImage_;
  int textX_ = 0, textY_ = 0;
  int promptX_ = 0, promptY_ = 0;
  std::unique_ptr<CSprite> window_;
  std::unique_ptr<CSprite> prompt_;
  float x_ = 0, y_ = 0;
  float slide_ = 0;
  std::unique_ptr<CSprite> face_;
  std::unique_ptr<CSprite> parts_;
  int state_ = kHidden;
};
