/*
 * Runs two thumbnail galleries and their full-screen viewers as small state machines. A gallery
 * fills a picker with one item per entry of the global flags' table, so the selected item's number
 * also serves as the table index. A choice leads from browsing to opening, where the picker is
 * blocked and a new viewer is given the picture names, and then to viewing until the viewer task
 * is gone. A viewer keeps all the names but loads a sprite only when it comes on show, holding at
 * most two for the cross-fade. A gallery shares its GalleryServices object with its viewers.
 */
#include "screens/gallery_screen.h"

#include <tinyxml.h>

#include <algorithm>
#include <utility>

#include "adv/system_menu.h"
#include "adv/transition.h"
#include "engine/blend_cache.h"
#include "engine/default_settings.h"
#include "engine/global_flag.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/main.h"
#include "engine/xml_reader.h"
#include "media_objects/engine_media.h"
#include "media_objects/sound_players.h"
#include "media_objects/surface.h"
#include "screens/button_controller.h"
#include "screens/screen_host.h"
#include "screens/settings_controls.h"
#include "screens/thumbnail_picker.h"

namespace {

constexpr char kLockedThumbnail[] = "thumbnail\\empty.png";
constexpr char kLockedPicture[] = "parts\\gallery\\empty.png";
// The screen fade runs between -1 and 0, so a full one takes 1 / 0.02 = 50 steps.
constexpr float kFadeStep = 0.02f;
// Alpha runs between 0 and 1, so a change of picture takes about 1 / 0.05 = 20 updates.
constexpr float kAlphaStep = 0.05f;

// Replaces null by the default services, so the screens and viewers can use services_ without a
// check.
std::shared_ptr<GalleryServices> OrDefault(std::shared_ptr<GalleryServices> s) {
  return s ? std::move(s) : std::make_shared<GalleryServices>();
}

// An empty name gives null. DrawPicture skips a null sprite, and the zoomable viewer takes its
// size as 0 by 0.
std::unique_ptr<CSprite> LoadPicture(const std::string& name) {
  if (name.empty()) return nullptr;
  auto sprite = std::make_unique<CSprite>();
  sprite->Load(name);
  return sprite;
}

void DrawDimmer(GalleryServices& services) {
  SetBlendModeCached(0, 127);
  Lib().DrawBox(0, 0, services.ScreenWidth(), services.ScreenHeight(), 0);
}

void DrawPicture(CSprite* s, int frame, float x, float y, float alpha, float sx, float sy) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  // A viewer keeps the previous sprite after its fade has ended; the test on alpha spares drawing
  // it until the next step replaces it.
  if (s && a > 0) s->DrawF(frame, x, y, a, sx, sy, 0.0f, 0);
}

// A new picker at the galleries' grid, reading the screen's input, with the
// interpreter's system sounds.
CThumbnailSelect* NewPicker(GalleryServices& services, CThumbnailSelect** link) {
  auto* picker = new CThumbnailSelect();
  if (!picker) return nullptr;
  // The link is the address of the screen's own picker_ member, so it must be cleared before that
  // member goes away; ClosePicker does this.
  picker->SetOwnerLink(link);
  picker->SetGrid(150, 120, 150, 32);
  picker->SetInput(services.Input());
  picker->SetSounds(services.SystemSound(0), services.SystemSound(1), services.SystemSound(2));
  return picker;
}

// Takes the pointer by reference and nulls it first, then cuts the owner link, so the closing
// picker no longer holds an address inside the screen. A second call finds null and does nothing,
// which lets the destructors call it after an earlier close.
void ClosePicker(CThumbnailSelect*& picker) {
  if (CThumbnailSelect* p = picker) {
    picker = nullptr;
    p->SetOwnerLink(nullptr);
    p->Close();
  }
}

// The picker takes no clicks while a viewer is open over it.
void HoldPicker(CThumbnailSelect* picker) {
  if (picker && picker->Controller()) picker->Controller()->Blocked = true;
}
void ReleasePicker(CThumbnailSelect* picker) {
  if (picker && picker->Controller()) picker->Controller()->Blocked = false;
}

// True once the viewer went: the picker's choice is cleared and it takes
// clicks again.
bool BackFromViewer(CThumbnailSelect* picker) {
  // The viewer deletes itself, so it is looked up by key instead of through a kept pointer that
  // could dangle.
  if (FindTaskByKey(CGalleryViewer::kTaskKey)) return false;
  // Without this the old choice would still be there in the browsing state and would open the
  // viewer again at once.
  if (picker) picker->ClearSelection();
  ReleasePicker(picker);
  return true;
}

// Every picture of entry n seen (an entry without pictures is not).
bool AllSeen(const CGlobalFlag& flags, int n) {
  // n is not checked here: it must lie from 0 to kGalleryEntries - 1, as the values up to
  // HighestEntry do.
  const int count = static_cast<int>(flags.GalleryEntries[static_cast<size_t>(n)].pictures.size());
  if (count == 0) return false;
  for (int k = 0; k < count; ++k)
    if (!flags.IsGalleryUnlocked(n, k)) return false;
  return true;
}

// The result is an inclusive index, so callers loop with <=. The clamp keeps a stored maximum
// outside the table from reading past it, and entry 0 is listed even when the maximum is 0.
int HighestEntry(const CGlobalFlag& flags) {
  return std::clamp(flags.GalleryEntryMax, 0, CGlobalFlag::kGalleryEntries - 1);
}

// The viewers' keys: left and right step, confirm and P step on, cancel
// leaves. The result: 0 go on, 1 left by cancel, 2 stepped past the last.
int StepIndex(CInput* in, int count, int& index) {
  if (in) {
    if (in->Pressed(INPUT_LEFT))
      --index;
    else if (in->Pressed(INPUT_RIGHT))
      ++index;
    // This is apart from the left and right test, so right and confirm in the same frame step by
    // two, and left with confirm cancel out.
    if (in->Pressed(INPUT_DECIDE) || in->Pressed(INPUT_PKEY)) ++index;
    if (in->Pressed(INPUT_CANCEL)) return 1;
  }
  // With 3 pictures, a step on from index 2 gives 3, which is past the last: the index goes to 0
  // and the viewer is told to leave. A step left from 0 gives -1 and wraps to 2 instead. With no
  // pictures, 0 is already greater than -1, so the viewer leaves on its first update unless cancel
  // comes first.
  if (index > count - 1) {
    index = 0;
    return 2;
  }
  if (index < 0) index = count - 1;
  return 0;
}

}  // namespace

std::string GalleryThumbnailName(const std::string& picture) {
  std::string out = picture;
  // The search goes on 4 characters further because the replacement has the same length. A match
  // anywhere in the name counts, not just at its end, and only in lower case: "a.ogv" becomes
  // "a.png".
  for (size_t at = out.find(".ogv"); at != std::string::npos; at = out.find(".ogv", at + 4)) out.replace(at, 4, ".png");
  return out;
}

// ---------------------------------------------------------------------------
// The program's services

CInput* GalleryServices::Input() { return TheMain ? &TheMain->Input : nullptr; }
CGlobalFlag* GalleryServices::Flags() { return TheMain ? &TheMain->GlobalFlag : nullptr; }
bool GalleryServices::SystemPause() { return TheMain && TheMain->SystemScreenOpen; }

void GalleryServices::SetSystemPause(bool on) {
  if (TheMain) TheMain->SystemScreenOpen = on ? 1 : 0;
}

// Without a main object this reads as black, so a closing gallery finds its fade finished and does
// not wait for it.
float GalleryServices::FadeValue() { return TheMain ? TheMain->Fade.Value : -1.0f; }

void GalleryServices::SetFadeValue(float value) {
  if (TheMain) TheMain->Fade.Value = value;
}

void GalleryServices::FadeTo(float target, float step) {
  if (!TheMain) return;
  TheMain->Fade.FramesLeft = 0;
  TheMain->Fade.Target = target;
  TheMain->Fade.Step = step;
}

void GalleryServices::PauseMenus() {
  if (TheScriptScreenHost) TheScriptScreenHost->PauseMenus();
}

void GalleryServices::ResumeMenus() {
  if (TheScriptScreenHost) TheScriptScreenHost->ResumeMenus();
}

std::string GalleryServices::SystemSound(int index) {
  return TheScriptScreenHost ? TheScriptScreenHost->SystemSoundFile(index) : std::string();
}

void GalleryServices::PlaySound(const std::string& file) {
  if (!file.empty()) TheMediaObjects().Sounds().PlaySystemSound(file);
}

std::string GalleryServices::LayoutPath() { return TheMain ? TheMain->GetLayoutPath() : std::string(); }

void GalleryServices::ReportLayoutError(const std::string& path) { ReportLayoutFileError(path); }

bool GalleryServices::PickScriptsCloseButton() {
  return TheScriptScreenHost && TheScriptScreenHost->PickScriptsBackButton();
}

void GalleryServices::StartCrossfade() { new CTransition({.Frames = 60}); }

int GalleryServices::ScreenWidth() { return GameScreenWidth(); }
int GalleryServices::ScreenHeight() { return GameScreenHeight(); }

// ---------------------------------------------------------------------------
// The modal gallery's viewer

CGalleryViewer::CGalleryViewer(float priority, std::shared_ptr<GalleryServices> services)
    : Task(priority), services_(OrDefault(std::move(services))) {
  Key = kTaskKey;
}

void CGalleryViewer::AddPicture(const std::string& name) {
  names_.push_back(name);
  // Tested after the push, so this holds for the first name alone. Later pictures are loaded by
  // Update when the index reaches them.
  if (names_.size() == 1) ShowFirst(name);
}

int CGalleryViewer::StepKeys() {
  ++frames_;
  // Update compares this with the new index to see whether a step happened. It must be saved
  // before StepIndex changes index_; a wrap that lands on the same picture counts as no step.
  previousIndex_ = index_;
  return StepIndex(services_->Input(), PictureCount(), index_);
}

CGallerySystemSub::CGallerySystemSub(std::shared_ptr<GalleryServices> services)
    : CGalleryViewer(kPriority, std::move(services)) {}

CGallerySystemSub::~CGallerySystemSub() = default;

void CGallerySystemSub::ShowFirst(const std::string& name) {
  current_ = LoadPicture(name);
  currentName_ = name;
  currentAlpha_ = 0;
}

void CGallerySystemSub::Update() {
  switch (StepKeys()) {
    case 1:
      services_->PlaySound(services_->SystemSound(2));
      DeleteTask(this);
      return;
    case 2: DeleteTask(this); return;
    default: break;
  }
  // A step during a running fade drops the older picture, and the one on show starts its fade-out
  // from full alpha, whatever it had reached.
  if (index_ != previousIndex_) {
    previous_ = std::move(current_);
    previousName_ = std::move(currentName_);
    previousAlpha_ = 1.0f;
    currentName_ = names_[static_cast<size_t>(index_)];
    current_ = LoadPicture(currentName_);
    currentAlpha_ = 0;
  }
  // Runs in the same update as a step, so a new pair is first drawn at about 0.95 and 0.05.
  previousAlpha_ = std::max(0.0f, previousAlpha_ - kAlphaStep);
  currentAlpha_ = std::min(1.0f, currentAlpha_ + kAlphaStep);
}

void CGallerySystemSub::Draw() {
  DrawDimmer(*services_);
  // The new picture lies beneath and the old one on top, so the old one uncovers it while fading.
  DrawPicture(current_.get(), frames_, 0, 0, currentAlpha_, 1, 1);
  DrawPicture(previous_.get(), frames_, 0, 0, previousAlpha_, 1, 1);
}

// ---------------------------------------------------------------------------
// The cgmode gallery's viewer

CGallerySystem2Sub::CGallerySystem2Sub(std::shared_ptr<GalleryServices> services)
    : CGalleryViewer(kPriority, std::move(services)) {
  // The pause also stops CGallerySystem2::Update, which returns early while it is set. The gallery
  // therefore notices the end of the viewer only after the destructor has released the pause.
  services_->PauseMenus();
  services_->SetSystemPause(true);
}

CGallerySystem2Sub::~CGallerySystem2Sub() {
  services_->ResumeMenus();
  services_->SetSystemPause(false);
}

// Sets only the sprite and the name. Position, scale and alpha stay as they are, so the caller
// resets the view first where it wants a fresh one.
void CGallerySystem2Sub::Load(View& view, const std::string& name) {
  view.Sprite = LoadPicture(name);
  view.Name = name;
}

void CGallerySystem2Sub::Leave(bool withSound) {
  if (withSound) services_->PlaySound(services_->SystemSound(2));
  // The crossfade starts from the screen as it is now, so it is asked for while the viewer still
  // exists.
  services_->StartCrossfade();
  DeleteTask(this);
}

void CGallerySystem2Sub::Update() {
  CInput* in = services_->Input();
  switch (StepKeys()) {
    case 1: Leave(true); return;
    case 2: Leave(false); return;
    default: break;
  }
  if (index_ != previousIndex_) {
    // The old size must be read before the move below empties current_.Sprite.
    const int oldW = current_.Sprite ? current_.Sprite->GetWidth() : 0;
    const int oldH = current_.Sprite ? current_.Sprite->GetHeight() : 0;
    previous_ = std::move(current_);
    previous_.Alpha = 1.0f;
    current_ = View{};
    Load(current_, names_[static_cast<size_t>(index_)]);
    const int newW = current_.Sprite ? current_.Sprite->GetWidth() : 0;
    const int newH = current_.Sprite ? current_.Sprite->GetHeight() : 0;
    // A picture of another size starts afresh at scale 1 with the zoom stopped. One of the same
    // size takes over position and scale, so the two stay aligned during the cross-fade.
    if (newW != oldW || newH != oldH) {
      zoomX_ = zoomY_ = 0;
    } else {
      current_.X = previous_.X;
      current_.Y = previous_.Y;
      current_.ScaleX = previous_.ScaleX;
      current_.ScaleY = previous_.ScaleY;
    }
  }
  // Zoom: the speed eases off; up and down (held) and the wheel push it.
  zoomX_ /= 1.1f;
  zoomY_ /= 1.1f;
  if (in) {
    // A held key adds 0.01 per update while the division takes its share, so the speed levels out
    // at 0.11: 0.11 / 1.1 + 0.01 = 0.11. Up and down held together cancel out.
    float push = 0;
    if (in->Buttons & INPUT_DOWN) push -= 0.01f;
    if (in->Buttons & INPUT_UP) push += 0.01f;
    push += in->Wheel / 40.0f;
    zoomX_ += push;
    zoomY_ += push;
  }
  // Only the scale is limited; the speed is left to ease off by itself. Both axes get the same
  // push, so the proportions hold.
  current_.ScaleX = std::clamp(current_.ScaleX + zoomX_, kMinScale, kMaxScale);
  current_.ScaleY = std::clamp(current_.ScaleY + zoomY_, kMinScale, kMaxScale);

  const int W = services_->ScreenWidth(), H = services_->ScreenHeight();
  const float w = current_.Sprite ? static_cast<float>(current_.Sprite->GetWidth()) : 0.0f;
  const float h = current_.Sprite ? static_cast<float>(current_.Sprite->GetHeight()) : 0.0f;
  const float shownW = w * current_.ScaleX, shownH = h * current_.ScaleY;
  // A picture smaller than the screen stands in its middle (the screen's
  // half in whole dots).
  const int halfW = W / 2, halfH = H / 2;
  // On a screen 1280 wide, a picture shown 640 wide gets X = 640 - 320 = 320. One that fits
  // exactly meets neither this test nor the mouse test below and keeps its position, which is 0 in
  // a new View.
  if (static_cast<float>(W) > shownW) current_.X = static_cast<float>(halfW) - shownW * 0.5f;
  if (static_cast<float>(H) > shownH) current_.Y = static_cast<float>(halfH) - shownH * 0.5f;

  previous_.Alpha = std::max(0.0f, previous_.Alpha - kAlphaStep);
  current_.Alpha = std::min(1.0f, current_.Alpha + kAlphaStep);

  // An enlarged picture follows the mouse from one edge to the other.
  if (current_.Sprite && in) {
    if (shownH > static_cast<float>(H) && H > 0) {
      const float m = static_cast<float>(std::clamp(in->MouseY, 0, H)) / static_cast<float>(H);
      current_.Y = -m * (shownH - static_cast<float>(H));
    }
    // With W = 1280 and a shown width of 1920, the mouse at 0 gives X = 0, at 640 gives -320 and
    // at 1280 gives -640, where the picture's right edge meets the screen's. The clamp keeps a
    // mouse outside the window from pulling the picture off its edge.
    if (shownW > static_cast<float>(W) && W > 0) {
      const float m = static_cast<float>(std::clamp(in->MouseX, 0, W)) / static_cast<float>(W);
      current_.X = -m * (shownW - static_cast<float>(W));
    }
  }
}

void CGallerySystem2Sub::Draw() {
  DrawDimmer(*services_);
  for (const View* v : {&current_, &previous_})
    DrawPicture(v->Sprite.get(), frames_, v->X, v->Y, v->Alpha, v->ScaleX, v->ScaleY);
}

// ---------------------------------------------------------------------------
// The modal gallery

CGallerySystem::CGallerySystem(std::shared_ptr<GalleryServices> services)
    : Task(kPriority), services_(OrDefault(std::move(services))) {
  Key = kTaskKey;
  services_->SetSystemPause(true);
  // The value is set to black first, so the fade to clear starts there whatever the screen showed
  // before.
  services_->SetFadeValue(-1.0f);
  services_->FadeTo(0.0f, kFadeStep);
  picker_ = NewPicker(*services_, &picker_);
  if (!picker_) return;
  if (const CGlobalFlag* flags = services_->Flags()) {
    for (int i = 0; i <= HighestEntry(*flags); ++i) {
      // Locked entries get an item too; leaving them out would shift the item numbers away from
      // the table indices that entry_ relies on.
      if (flags->IsGalleryUnlocked(i, 0))
        picker_->AddItem({.Picture = "thumbnail\\" + flags->GetGalleryThumbName(i), .Unlocked = true});
      else
        picker_->AddItem({.Picture = kLockedThumbnail});
    }
  }
  picker_->BuildPage();
}

CGallerySystem::~CGallerySystem() {
  ClosePicker(picker_);
  services_->SetSystemPause(false);
}

void CGallerySystem::Update() {
  ++frames_;
  CInput* in = services_->Input();
  switch (state_) {
    case kBrowsing:
      // Cancel is tested before the selection, so it wins when both fall in one frame. The picker
      // is closed at once while the screen is still fading out.
      if (in && in->Pressed(INPUT_CANCEL)) {
        state_ = kClosing;
        services_->FadeTo(-1.0f, kFadeStep);
        ClosePicker(picker_);
      } else if (picker_ && picker_->SelectedEntry() >= 0) {
        entry_ = picker_->SelectedEntry();
        state_ = kOpening;
      }
      break;
    case kOpening: {
      HoldPicker(picker_);
      auto* viewer = new CGallerySystemSub(services_);
      const CGlobalFlag* flags = services_->Flags();
      // The range test guards the table access below. If it fails, the viewer stays without
      // pictures and leaves by itself, and the gallery returns to browsing.
      if (viewer && flags && entry_ >= 0 && entry_ < CGlobalFlag::kGalleryEntries) {
        const auto& pictures = flags->GalleryEntries[static_cast<size_t>(entry_)].pictures;
        for (int k = 0; k < static_cast<int>(pictures.size()); ++k)
          viewer->AddPicture(flags->IsGalleryUnlocked(entry_, k) ? "cg\\" + flags->GetGalleryPicture(entry_, k)
                                                                 : std::string(kLockedPicture));
      }
      state_ = kViewing;
      break;
    }
    case kViewing:
      if (BackFromViewer(picker_)) state_ = kBrowsing;
      break;
    case kClosing:
      // The screen stays black; fading back in is the script's.
      if (services_->FadeValue() <= -1.0f) DeleteTask(this);
      break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// The cgmode gallery

CGallerySystem2::CGallerySystem2(std::shared_ptr<GalleryServices> services)
    : AdvHeldScreen(kPriority), services_(OrDefault(std::move(services))) {
  Key = kTaskKey;
  picker_ = NewPicker(*services_, &picker_);
  if (!picker_) return;
  const std::string path = services_->LayoutPath();
  // The document owns the element that ReadLayout returns, so it has to live until the last read
  // from layout.
  TiXmlDocument doc;
  const TiXmlElement* layout = picker_->ReadLayout(path, "cgmode", doc);
  if (!layout) {
    services_->ReportLayoutError(path);
    return;
  }
  // The folder is put directly before the picture name, with no separator added, so the layout's
  // text has to bring its own.
  folder_ = settings::TextAttribute(layout, "cgfolder");
  empty_ = settings::TextAttribute(layout->FirstChildElement("empty"), "file");

  if (const CGlobalFlag* flags = services_->Flags()) {
    for (int i = 0; i <= HighestEntry(*flags); ++i) {
      if (AllSeen(*flags, i))
        picker_->AddItem(
            {.Picture = "thumbnail\\" + GalleryThumbnailName(flags->GetGalleryThumbName(i)), .Unlocked = true});
      else
        picker_->AddItem({.Picture = kLockedThumbnail});
    }
  }
  picker_->BuildPage();
  TraceSystemScreen("gallery opened");
}

CGallerySystem2::~CGallerySystem2() { ClosePicker(picker_); }

// The crossfade is started before the picker closes, so that it begins from the screen with the
// thumbnails still on it.
void CGallerySystem2::Close() {
  services_->StartCrossfade();
  ClosePicker(picker_);
  DeleteTask(this);
}

void CGallerySystem2::Update() {
  // Nothing moves on while the system pause is set, be it by this gallery's own viewer or by
  // another system screen.
  if (services_->SystemPause()) return;
  ++frames_;
  if (picker_ && picker_->Controller()) picker_->Controller()->TraceKeyLight("gallery");
  switch (state_) {
    case kBrowsing:
      if (picker_ && picker_->SelectedEntry() >= 0) {
        entry_ = picker_->SelectedEntry();
        state_ = kOpening;
      } else if (CInput* in = services_->Input();
                 in && in->Pressed(INPUT_CANCEL) && services_->PickScriptsCloseButton()) {
        // The state stays at browsing: cancel has only picked the script's button, and the screen
        // itself goes when Close is called.
        TraceSystemScreen("gallery closed by cancel");
      }
      break;
    case kOpening: {
      HoldPicker(picker_);
      auto* viewer = new CGallerySystem2Sub(services_);
      const CGlobalFlag* flags = services_->Flags();
      if (viewer && flags && entry_ >= 0 && entry_ < CGlobalFlag::kGalleryEntries) {
        // An entry with a single name adds nothing to the viewer, which then leaves on its first
        // update.
        const auto& pictures = flags->GalleryEntries[static_cast<size_t>(entry_)].pictures;
        // The first name is only the thumbnail.
        for (int k = 1; k < static_cast<int>(pictures.size()); ++k)
          viewer->AddPicture(flags->IsGalleryUnlocked(entry_, k) ? folder_ + flags->GetGalleryPicture(entry_, k)
                                                                 : empty_);
      }
      TraceSystemScreen("gallery viewer opened " + std::to_string(entry_));
      state_ = kViewing;
      break;
    }
    case kViewing:
      if (BackFromViewer(picker_)) {
        TraceSystemScreen("gallery viewer closed");
        state_ = kBrowsing;
      }
      break;
    default: break;
  }
}
