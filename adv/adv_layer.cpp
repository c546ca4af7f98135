/*
 * Runs one picture layer of a scene: it loads a sprite from a file, moves, zooms, turns and fades
 * it frame by frame, and draws it through the scene's camera. Position, zoom, angle and alpha are
 * each a base plus an offset; tweens and paths put the base at its end value at the start and let
 * the offset run to 0. Update advances counters and offsets, and Draw, OpaqueAt, DescribeDraw and
 * ReachOfDraw then place the picture from the same sums. All five refresh env_ first, because the
 * screen-position methods read it. A fade down to zero ends with the layer deleting itself.
 */
#include "adv/adv_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "adv/layer_paste.h"
#include "engine/dot_math.h"
#include "engine/draw_key.h"
#include "engine/game_state.h"
#include "engine/path_util.h"
#include "engine/rand.h"
#include "lib/graphics/draw_state.h"
#include "lib/movie/movie_graph.h"
#include "media_objects/sprite_motion.h"

namespace {

// The sprite's current motion ends before `frame` (skeletons never end).
bool MotionPastEnd(const CSprite& sprite, int frame) {
  if (sprite.Kind() == kSpriteSkeleton) return false;
  const CSpriteMotion* motion = sprite.Motion(sprite.CurrentMotionIndex());
  // A sprite without a current motion counts as not past its end, so Update lets its frame run on.
  return motion && frame > motion->EndFrame();
}

// float to int toward zero; NaN gives 0, values beyond the range the
// nearest end.
int Trunc(float v) {
  // NaN is the one value that differs from itself. The limits come before the cast because casting
  // a float outside the int range is undefined in C++; 2147483520 is the largest float below 2^31.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(v);
}
// Infinities take the fallback as well as NaN.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// The draw bright the layers last set (1, 1, 1: none).
float cachedBright[3] = {1, 1, 1};

void SetBright(float r, float g, float b) {
  // The compare is on the floats as given, before they become 0..255. The cache knows just what
  // went through this function, so a layer's bright has to be set here for the skip to be right.
  if (r == cachedBright[0] && g == cachedBright[1] && b == cachedBright[2]) return;
  DaDor::DrawState_SetBright(Trunc(255 * r), Trunc(255 * g), Trunc(255 * b));
  cachedBright[0] = r;
  cachedBright[1] = g;
  cachedBright[2] = b;
}

// Copies text into a fixed record field: at most size - 1 bytes, never
// ending inside a double-byte character, then a zero.
enum class FieldText { ShiftJis, Utf8 };

// The size must be at least 1, since size - 1 is unsigned and would wrap for 0. An embedded zero
// byte ends the text early.
void CopyBounded(char* field, size_t size, const std::string& text, FieldText encoding) {
  const bool sjis = encoding == FieldText::ShiftJis;
  size_t n = 0;
  const size_t limit = size - 1;
  while (n < text.size() && text[n] != '\0') {
    const auto c = static_cast<unsigned char>(text[n]);
    size_t step = 1;
    if (sjis && IsSjisLeadByte(c)) {
      step = 2;
    } else if (!sjis && c >= 0xC0) {
      // The lead byte gives the length of a UTF-8 character: from 0xF0 four bytes, from 0xE0
      // three, from 0xC0 two.
      step = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    }
    // A character that does not fit whole is left out. With a field of 6 bytes the limit is 5, so
    // three double-byte characters stop at n = 4: the third would need 6. A lead byte cut off at
    // the end of the text is dropped the same way.
    if (n + step > limit || n + step > text.size()) break;
    n += step;
  }
  std::memcpy(field, text.data(), n);
  // The whole rest of the field is cleared, not just one terminator, so no earlier bytes stay in a
  // saved record.
  std::memset(field + n, 0, size - n);
}

// A field filled to its last byte without a zero is read up to size and no further.
std::string ReadField(const char* field, size_t size) { return std::string(field, ::strnlen(field, size)); }

// The graph of an image or profile sprite's first surface, which carries
// the movie when the sprite shows one (-1: none).
int MovieGraphOf(const CSprite* sprite) {
  if (!sprite || (sprite->Kind() != kSpritePicture && sprite->Kind() != kSpriteProfile)) return -1;
  const CSurface* surface = sprite->Surface(0);
  return surface ? surface->Graph() : -1;
}

// Stops the sprite's movie (a still picture has none).
void PauseMovie(const CSprite* sprite) {
  const int graph = MovieGraphOf(sprite);
  if (graph != -1) DaDor::GraphMovie_Pause(graph, 0);
}

}  // namespace

// Expects a name already in lower case. "(l)" gives loop with frame 0, "(l30)" gives frame 30 with
// loop off, and "(l" without a closing bracket still counts as a plain loop.
LayerNameMarkers ParseLayerNameMarkers(const std::string& lowerName) {
  LayerNameMarkers m;
  m.alphaMovie = lowerName.find("(a)") != std::string::npos;
  const size_t open = lowerName.find("(l");
  if (open == std::string::npos) return m;
  m.loop = true;
  const size_t from = open + 2;
  const size_t close = lowerName.find(')', from);
  if (close == std::string::npos || close == from) return m;
  // The decimal number of the stretch (its leading digits; too large ones
  // stop at the int range).
  int64_t value = 0;
  bool negative = false;
  size_t i = from;
  if (i < close && (lowerName[i] == '-' || lowerName[i] == '+')) negative = lowerName[i++] == '-';
  for (; i < close && lowerName[i] >= '0' && lowerName[i] <= '9'; ++i) {
    value = value * 10 + (lowerName[i] - '0');
    // Clamping inside the loop keeps value * 10 + 9 within 64 bits however many digits follow.
    if (value > INT32_MAX) value = INT32_MAX;
  }
  m.loopFrame = static_cast<int32_t>(negative ? -value : value);
  // A frame number and a whole-movie loop exclude each other; "(l0)" has no frame to go back to
  // and stays a plain loop.
  if (m.loopFrame != 0) m.loop = false;
  return m;
}

// Gives the value at frame t of n. For a type it does not handle it returns false and leaves *out
// alone, which lets AdvanceTween keep the offset as it was.
bool TweenValue(int type, bool moveChannel, int t, int n, float from, float control, float to, float* out) {
  // The move channel has two further type numbers that run as 2 and 3; StartSlide uses 7. On other
  // channels 7 and 8 are refused below.
  if (moveChannel && type == 7) type = 2;
  if (moveChannel && type == 8) type = 3;
  if (type < 1 || type > 5) return false;
  // This also keeps the divisions by n and u below from dividing by zero.
  if (n <= 0) {  // a slide over no frames is at its end at once
    *out = to;
    return true;
  }
  const double a = from, b = to, c = control;
  const double p = static_cast<double>(t) / n;
  // The sum 1 + 2 + ... + n, the divisor of the two easing types; for n = 4 it is 10.
  const int64_t u = TriangularNumber(static_cast<int64_t>(n));
  double v = 0;
  switch (type) {
    case 1: v = a + (b - a) * t / n; break;
    // Slows down toward the end: for n = 4 the shares are 4, 7, 9 and 10 tenths, steps of 4, 3, 2,
    // 1. The product is always even, so the halving loses nothing.
    case 2: v = a + (b - a) * static_cast<double>(HalfDown((2 * static_cast<int64_t>(n) - t + 1) * t)) / u; break;
    // The mirror of type 2, speeding up: for n = 4 the shares are 1, 3, 6 and 10 tenths.
    case 3: v = a + (b - a) * static_cast<double>(TriangularNumber(static_cast<int64_t>(t))) / u; break;
    // A quadratic Bezier curve, pulled toward c without touching it. With StartTween's control of
    // -from / 2 and a start of 100, it is at 0 halfway, -12.5 at three quarters and back at 0 at
    // the end, so it overshoots.
    case 4: v = (1 - p) * (1 - p) * a + 2 * (1 - p) * p * c + p * p * b; break;
    case 5: {
      // A parabola that passes through c itself at half time: w = 0 gives a, w = 1 gives c, w = 2
      // gives b. From 100 with StartTween's control it reaches -50 halfway and ends at 0.
      const double w = 2 * p;
      const double A = (c - a) * (w - 1) + c;
      const double B = (b - c) * (w - 2) + b;
      v = B + (B - A) * (w - 2) / 2;
      break;
    }
  }
  *out = static_cast<float>(v);
  return true;
}

// LoadRecord falls back to the same 3000 when a record's priority is not a number.
CAdvLayer::CAdvLayer() : AdvLayer(3000.0f) {
  Key = kGroupKey;
  SetDefaults();
}

CAdvLayer::~CAdvLayer() {
  // The curves are handles that have to be given back by hand. The alpha channel keeps its curve
  // in alphaPath_ and not in paths_, so it is freed separately.
  for (PointPath& p : paths_) FreeCurves(p);
  CurveFree(alphaPath_.curve);
  alphaPath_.curve = -1;
}

void CAdvLayer::SetDefaults() {
  X = Y = 0;
  Z = 1024.0f;
  OffsetX = OffsetY = OffsetZ = 0;
  ZoomX = ZoomY = 1.0f;
  Angle = 0;
  BaseAlpha = 1.0f;
  LayerType = 0;
  BlendMode = 0;
  ColorR = ColorG = ColorB = 1.0f;
  Motion = Frame = 0;
  ShakeFrames = ShakeAmplitude = 0;
  CameraEnabled = 1;
  ThreeD = 0;
  playSpeed_ = 1.0f;
  // A fade from 1 to 1 changes nothing on screen, so a new layer shows at full strength at once
  // while Update counts the 60 frames down. Because the end is not 0, it does not delete the
  // layer.
  fadeStart_ = fadeEnd_ = 1.0f;
  fadeDuration_ = fadeRemaining_ = 60.0f;
  fadeFactor_ = previousFactor_ = 1.0f;
  changeInDuration_ = 30;
  changeOutDuration_ = 60;
}

void CAdvLayer::FreeCurves(PointPath& path) {
  for (int32_t& c : path.curves) {
    CurveFree(c);
    // The slot is marked empty so that a later rebuild or the destructor does not give back the
    // same handle twice.
    c = -1;
  }
}

// The flags are set before Load because Load passes them to the sprite. With a file, the loop flag
// and loop frame then come from the markers in its name, while the alpha flag stays on if either
// side asks for it.
void CAdvLayer::ConstructWithFile(bool loopFlag, bool alphaMovie, int loopFrame, const std::string& file) {
  SetDefaults();
  loopFlag_ = loopFlag;
  alphaMovieFlag_ = alphaMovie;
  loopFrame_ = loopFrame;
  if (!file.empty()) Load(file);
  if (sprite_) {
    // The centre starts at the middle of the first picture. Change does not take it again, so a
    // new picture keeps the centre in force.
    centerX_ = static_cast<float>(sprite_->HalfWidth());
    centerY_ = static_cast<float>(sprite_->HalfHeight());
  }
}

bool CAdvLayer::Load(const std::string& file) {
  std::string lower = file;
  // The lowered copy serves for the markers and for fileName_, which Change compares and
  // SaveRecord stores; the sprite gets the name as given.
  ToLowerSjis(lower);
  const LayerNameMarkers m = ParseLayerNameMarkers(lower);
  loopFlag_ = m.loop;
  loopFrame_ = m.loopFrame;
  // Once on, the alpha flag stays on for later files too, unlike the two loop values, which follow
  // each new name.
  alphaMovieFlag_ = alphaMovieFlag_ || m.alphaMovie;
  sprite_ = std::make_unique<CSprite>();
  sprite_->Load(file, {.autoRestart = true, .loop = loopFlag_, .rightHalfAlpha = alphaMovieFlag_});
  // Layer positions name the picture's centre.
  sprite_->SetDrawCentred(true);
  fileName_ = lower;
  return true;
}

// Swaps the picture and keeps the old one with its centre and zoom for a cross-fade. Mode 3 starts
// the two counters that Update runs down. Asking for the skeleton already shown does nothing, so
// its animation is not restarted.
void CAdvLayer::Change(int mode, const std::string& file) {
  std::string lower = file;
  ToLowerSjis(lower);
  if (lower == fileName_ && IsSkeleton()) return;
  PauseMovie(sprite_.get());
  // The old sprite has to move out before Load, which replaces sprite_ and would destroy it.
  previousSprite_ = std::move(sprite_);
  previousCenterX_ = centerX_;
  previousCenterY_ = centerY_;
  previousZoomX_ = ZoomX;
  previousZoomY_ = ZoomY;
  Load(file);
  if (IsSkeleton()) {
    // The remembered names outlive the sprite, so a new skeleton goes on with the skin and looping
    // animation of the one before.
    if (!skinName_.empty()) SetSkin(skinName_);
    if (!animationName_.empty()) SetAnimation(animationName_, Repeat::Loop);
  }
  Frame = 0;
  changeMode_ = mode;
  if (mode == 3) {
    // With the defaults of 30 and 60 the new picture is hidden at first and reaches full strength
    // on the 31st update; the old one stays full until then and fades from the 32nd on. The two
    // overlap, so the background does not show through a dip between them.
    changeInCounter_ = changeInDuration_;
    changeOutCounter_ = changeOutDuration_;
  }
}

void CAdvLayer::StartFade(float from, float to, float frames) {
  // At least one frame: a shorter fade would divide by a zero length.
  if (!(frames >= 1.0f)) frames = 1.0f;
  // The cap also catches infinity, where duration minus remaining in Update would be NaN.
  if (frames > 1e9f) frames = 1e9f;
  fadeStart_ = from;
  fadeEnd_ = to;
  fadeDuration_ = fadeRemaining_ = frames;
}

void CAdvLayer::StartFadeIn(float frames) { StartFade(0.0f, 1.0f, frames); }
// The fade ends at 0, so Update deletes the layer on its last frame. Pointers to the layer must
// not be used after that.
void CAdvLayer::StartFadeOut(int frames) {
  PauseMovie(sprite_.get());
  StartFade(1.0f, 0.0f, static_cast<float>(frames));
}

void CAdvLayer::SetCenter(int cx, int cy) {
  centerX_ = static_cast<float>(cx);
  centerY_ = static_cast<float>(cy);
}

void CAdvLayer::SetPlaySpeed(float speed) {
  // The speed is kept for every kind of sprite because SaveRecord stores it, even where there is
  // no movie or skeleton to apply it to.
  playSpeed_ = speed;
  if (sprite_ && sprite_->Kind() == kSpritePicture && sprite_->Surface(0)) sprite_->Surface(0)->SetMovieSpeed(speed);
  if (IsSkeleton() && sprite_->Skeleton()) sprite_->Skeleton()->speed = speed;
}

// Pictures and profiles: while the movie of the first surface plays (a
// still picture's graph has no movie and never plays); a skeleton always.
bool CAdvLayer::IsMoviePlaying() {
  if (IsSkeleton()) return true;
  const int graph = MovieGraphOf(sprite_.get());
  return graph != -1 && DaDor::GraphMovie_GetState(graph) == 1;
}

bool CAdvLayer::IsSkeleton() { return sprite_ && sprite_->Kind() == kSpriteSkeleton; }

// Gives 1 rather than 0 where no picture size is known, profiles included, so that a caller can
// divide by it.
int CAdvLayer::ImageWidth() const {
  if (!sprite_) return 1;
  if (sprite_->Kind() == kSpritePicture) return sprite_->Surface(0) ? sprite_->Surface(0)->Width() : 1;
  if (sprite_->Kind() == kSpriteSkeleton) return 2 * sprite_->HalfWidth();
  return 1;
}

int CAdvLayer::ImageHeight() const {
  if (!sprite_) return 1;
  if (sprite_->Kind() == kSpritePicture) return sprite_->Surface(0) ? sprite_->Surface(0)->Height() : 1;
  if (sprite_->Kind() == kSpriteSkeleton) return 2 * sprite_->HalfHeight();
  return 1;
}

void CAdvLayer::FitToScreen() {
  const LayerEnvironment e = CurrentLayerEnvironment();
  const int w = ImageWidth(), h = ImageHeight();
  // Sets just the base zoom: a picture 640 wide on a screen 1280 wide gets 2. The offset of a
  // running zoom tween still adds to it.
  ZoomX = static_cast<float>(e.screenWidth) / static_cast<float>(w > 0 ? w : 1);
  ZoomY = static_cast<float>(e.screenHeight) / static_cast<float>(h > 0 ? h : 1);
}

bool CAdvLayer::SetSkin(const std::string& utf8Name) {
  // Only skeletons have skins; other layers take any name and keep none.
  if (!IsSkeleton()) return true;
  // A skin the sprite refuses leaves the last good name in place, both for Change and for the save
  // record.
  if (!sprite_->SetSkin(utf8Name)) return false;
  skinName_ = utf8Name;
  return true;
}

void CAdvLayer::SetAnimation(const std::string& utf8Name, Repeat repeat) {
  if (IsSkeleton()) sprite_->Skeleton()->SetAnimation(utf8Name, 0, repeat);
  // Looping animations alone are remembered. After a one-shot, a saved layer comes back with the
  // last looping one. The name is kept without a skeleton too, and Change applies it when one is
  // loaded.
  if (repeat == Repeat::Loop) animationName_ = utf8Name;
}

void CAdvLayer::AddAnimation(const std::string& utf8Name, Repeat repeat, float delay) {
  if (IsSkeleton()) sprite_->Skeleton()->AddAnimation(utf8Name, 0, repeat, delay);
  // The name is taken when the animation is queued, not when it starts after the delay.
  if (repeat == Repeat::Loop) animationName_ = utf8Name;
}

bool CAdvLayer::HitTestSkeleton(int x, int y) { return IsSkeleton() && sprite_->Skeleton()->HitTest(x, y); }

// The mouse-click test of SELECT_MOUSECLICK: the picture's dot under the
// point, placed, centred, scaled and turned as Draw puts it through the
// camera this frame.
bool CAdvLayer::OpaqueAt(int x, int y) {
  if (!sprite_ || sprite_->Kind() != kSpritePicture) return false;
  // CurrentDrawPlace reads env_, so a click between two frames needs the camera as it is now.
  env_ = CurrentLayerEnvironment();
  const DrawPlace p = CurrentDrawPlace();
  const std::optional<PicturePlace> place =
      p.inDepth ? sprite_->PlaceOfPictureInCamera(DepthCamera(), static_cast<float>(p.x), static_cast<float>(p.y),
                                                  static_cast<float>(p.depth), p.scaleX, p.scaleY)
                : sprite_->PlaceOfPicture(p.x, p.y, p.scaleX, p.scaleY, p.angle);
  return place && sprite_->OpaqueAt(*place, x, y);
}

void CAdvLayer::PasteImage(int x, int y, float ratio, const std::string& file) {
  if (!sprite_ || sprite_->Kind() != kSpritePicture || !sprite_->Surface(0)) return;
  // The ratio runs from 0 to 1 and maps to 0..255, rounded down: 0.5 gives 127.
  PasteFileIntoSurface(*sprite_->Surface(0), x, y, Trunc(255 * ratio), file);
}

void CAdvLayer::PasteHitImage(int x, int y, const std::string& file) {
  if (!sprite_) return;
  CSurface stamp;
  // A stamp that does not load leaves the sprite untouched.
  if (!stamp.Load(file)) return;
  sprite_->PasteSurface(stamp, x, y);
}

void CAdvLayer::CreateSub(const std::string& file) {
  sub_ = std::make_unique<CAdvLayerSub>();
  sub_->LoadPart(0, file);
}

// ---------------------------------------------------------------------------
// Save record

void CAdvLayer::SaveRecord(LayerRecord& record) {
  using namespace layer_record;
  // Fields are written at fixed byte offsets and in little-endian order through this pointer, so
  // the record's layout must not change without LoadRecord changing too.
  void* r = &record;
  record.Used = 1;
  CopyBounded(record.FileName, kFileNameSize, fileName_, FieldText::ShiftJis);
  SetLe32(r, kBlendMode, BlendMode);
  SetLe32(r, kLayerType, LayerType);
  SetLe32(r, kMotion, Motion);
  SetLeFloat(r, kPriority, Priority);
  // Bases are saved without their offsets. A move begun by MoveTo has already put X and Y at its
  // target, so a save halfway through comes back at the end of the move. A slide still has its
  // start in X and Y until FinishSlide.
  SetLeFloat(r, kX, X);
  SetLeFloat(r, kY, Y);
  SetLeFloat(r, kZ, Z);
  SetLe32(r, kCenterX, Trunc(centerX_));
  SetLe32(r, kCenterY, Trunc(centerY_));
  SetLeFloat(r, kOffsetX, OffsetX);
  SetLeFloat(r, kOffsetY, OffsetY);
  SetLeFloat(r, kOffsetZ, OffsetZ);
  SetLeFloat(r, kAngle, Angle);
  SetLeFloat(r, kZoomX, ZoomX);
  SetLeFloat(r, kZoomY, ZoomY);
  SetLeFloat(r, kAlpha, BaseAlpha);
  SetLeFloat(r, kColorR, ColorR);
  SetLeFloat(r, kColorG, ColorG);
  SetLeFloat(r, kColorB, ColorB);
  auto* bytes = reinterpret_cast<uint8_t*>(r);
  bytes[kLoopFlag] = loopFlag_ ? 1 : 0;
  bytes[kReservedFlag] = reservedFlag_ ? 1 : 0;
  bytes[kAlphaMovieFlag] = alphaMovieFlag_ ? 1 : 0;
  CopyBounded(reinterpret_cast<char*>(bytes + kSkinName), kSkeletonNameSize, skinName_, FieldText::Utf8);
  CopyBounded(reinterpret_cast<char*>(bytes + kAnimationName), kSkeletonNameSize, animationName_, FieldText::Utf8);
  SetLeFloat(r, kPlaySpeed, playSpeed_);
  bytes[kCameraEnabled] = CameraEnabled;
  bytes[kThreeD] = ThreeD;
}

void CAdvLayer::LoadRecord(const LayerRecord& record) {
  using namespace layer_record;
  // The file name is not read here. Skin, animation and speed go to the sprite the layer already
  // holds, so the picture has to be loaded first.
  const void* r = &record;
  const auto* bytes = reinterpret_cast<const uint8_t*>(r);
  // A damaged record may hold any bits: values that are not numbers fall
  // back to the defaults, so the layer still draws and sorts.
  X = Finite(GetLeFloat(r, kX), 0);
  Y = Finite(GetLeFloat(r, kY), 0);
  Z = Finite(GetLeFloat(r, kZ), 1024.0f);
  OffsetX = Finite(GetLeFloat(r, kOffsetX), 0);
  OffsetY = Finite(GetLeFloat(r, kOffsetY), 0);
  OffsetZ = Finite(GetLeFloat(r, kOffsetZ), 0);
  BlendMode = GetLe32(r, kBlendMode);
  LayerType = GetLe32(r, kLayerType);
  Motion = GetLe32(r, kMotion);
  Frame = 0;
  ZoomX = Finite(GetLeFloat(r, kZoomX), 1.0f);
  ZoomY = Finite(GetLeFloat(r, kZoomY), 1.0f);
  BaseAlpha = Finite(GetLeFloat(r, kAlpha), 1.0f);
  Angle = Finite(GetLeFloat(r, kAngle), 0);
  SetPriority(Finite(GetLeFloat(r, kPriority), 3000.0f));
  loopFlag_ = bytes[kLoopFlag] != 0;
  reservedFlag_ = bytes[kReservedFlag] != 0;
  alphaMovieFlag_ = bytes[kAlphaMovieFlag] != 0;
  ColorR = Finite(GetLeFloat(r, kColorR), 1.0f);
  ColorG = Finite(GetLeFloat(r, kColorG), 1.0f);
  ColorB = Finite(GetLeFloat(r, kColorB), 1.0f);
  const std::string skin = ReadField(reinterpret_cast<const char*>(bytes + kSkinName), kSkeletonNameSize);
  const std::string animation = ReadField(reinterpret_cast<const char*>(bytes + kAnimationName), kSkeletonNameSize);
  // SetSkin also returns true for layers that are not skeletons, hence the second test before the
  // name is kept.
  if (!skin.empty() && SetSkin(skin) && IsSkeleton()) skinName_ = skin;
  if (!animation.empty()) SetAnimation(animation, Repeat::Loop);
  SetPlaySpeed(Finite(GetLeFloat(r, kPlaySpeed), 1.0f));
  CameraEnabled = bytes[kCameraEnabled];
  SetCenter(GetLe32(r, kCenterX), GetLe32(r, kCenterY));
  ThreeD = bytes[kThreeD];
}

// ---------------------------------------------------------------------------
// Tweens and paths

namespace {

// A tween of `axes` values from where they show now (base + offset) to the
// target: the base jumps to the target and the offset carries the
// difference, which the tween takes down to 0 over `frames`. One frame or
// less sets the values at once and puts the tween's frame at `doneFrame`.
void StartTween(CAdvLayer::Tween& t, float* const* base, float* offset, const float* target, int axes, int frames,
                int type, int doneFrame) {
  t.frames = frames;
  if (frames <= 1) {
    for (int a = 0; a < axes; ++a) {
      *base[a] = target[a];
      offset[a] = 0;
    }
    // Type 0 is none that TweenValue handles, so the offsets just set to 0 stay as they are.
    t.type = 0;
    t.frame = doneFrame;
    return;
  }
  for (int a = 0; a < axes; ++a) {
    // The new start is where the value shows now, including the offset of a tween still running,
    // so nothing jumps. With X at 100 and a target of 300 the base becomes 300 and the offset
    // -200, which still shows 100.
    const float f = (*base[a] + offset[a]) - target[a];
    t.from[a] = f;
    t.to[a] = 0;
    // A control on the far side of the target makes types 4 and 5 swing past it before they
    // settle.
    t.control[a] = -f / 2;
    *base[a] = target[a];
    offset[a] = f;
  }
  t.frame = 0;
  t.type = type;
}

}  // namespace

void CAdvLayer::MoveTo(int frames, int type, float x, float y) {
  float* const base[2] = {&X, &Y};
  const float target[2] = {x, y};
  StartTween(move_, base, moveOffset_, target, 2, frames, type, frames);
}

void CAdvLayer::ZoomTo(int frames, int type, float zoomX, float zoomY) {
  // The old picture of a change shares zoomOffset_, so its base has to jump to the target together
  // with ZoomX and ZoomY, or it would be drawn at the wrong size during the tween.
  previousZoomX_ = zoomX;
  previousZoomY_ = zoomY;
  float* const base[2] = {&ZoomX, &ZoomY};
  const float target[2] = {zoomX, zoomY};
  StartTween(zoom_, base, zoomOffset_, target, 2, frames, type, frames + 1);
}

void CAdvLayer::RotateTo(int frames, int type, float angle) {
  float* const base[1] = {&Angle};
  StartTween(angle_, base, &angleOffset_, &angle, 1, frames, type, frames + 1);
}

// Unlike MoveTo, this leaves X and Y alone and runs the offset itself to dx, dy. These are the
// final offset, not a distance from the offset now. FinishSlide must follow to make the new place
// the base.
void CAdvLayer::StartSlide(int frames, float dx, float dy) {
  move_.from[0] = moveOffset_[0];
  move_.from[1] = moveOffset_[1];
  move_.to[0] = dx;
  move_.to[1] = dy;
  move_.frame = 0;
  move_.frames = frames;
  move_.type = 7;
}

void CAdvLayer::FinishSlide() {
  // Whatever offset the slide has reached goes into the base, so calling this early stops the
  // layer where it shows.
  X += moveOffset_[0];
  Y += moveOffset_[1];
  moveOffset_[0] = moveOffset_[1] = 0;
  move_.type = 0;
  move_.frame = move_.frames;
}

void CAdvLayer::ClearPathPoints(int channel) {
  if (channel < 0 || channel > 3) return;
  paths_[static_cast<size_t>(channel)].points.clear();
}

// The time is the stretch since the point before, not a time from the start: BuildChannelPath adds
// the stretches up. One-axis channels ignore b.
void CAdvLayer::AddPathPoint(int channel, float time, float a, float b) {
  if (channel < 0 || channel > 3) return;
  auto& points = paths_[static_cast<size_t>(channel)].points;
  // A curve takes at most kCurveKeyMax keys; further points are dropped.
  if (points.size() >= static_cast<size_t>(kCurveKeyMax)) return;
  points.push_back({time, a, b});
}

// Turns the points into curves of offsets relative to the last point, then makes that point the
// base. For X at 0 and points (0, any), (30, 100), (30, 200) the keys are -200 at 0, -100 at 30
// and 0 at 60. With no points a running tween is left alone.
void CAdvLayer::BuildChannelPath(PointPath& path, Tween& t, float* base, float* offsets, int axes, PathValues values) {
  const bool truncateValues = values == PathValues::Whole;
  if (path.points.empty()) return;
  float last[2];
  for (int a = 0; a < axes; ++a) {
    last[a] = path.points.back()[static_cast<size_t>(a) + 1];
    if (truncateValues) last[a] = std::trunc(last[a]);
  }
  FreeCurves(path);
  const int n = static_cast<int>(path.points.size());
  CurveSlot* slots[2] = {nullptr, nullptr};
  for (int a = 0; a < axes; ++a) {
    path.curves[a] = CurveAlloc(n);
    // A slot can be null when no curve was to be had; the key loop below then skips that axis.
    slots[a] = CurveGet(path.curves[a]);
  }
  float T = 0;
  int length = 0;
  for (int i = 0; i < n; ++i) {
    const auto& p = path.points[static_cast<size_t>(i)];
    T += p[0];
    for (int a = 0; a < axes; ++a) {
      // The first point gives its time but not its values: the path starts from where the layer
      // shows now.
      const float v = i == 0 ? base[a] + offsets[a] : p[static_cast<size_t>(a) + 1];
      float key = v - last[a];
      if (truncateValues) key = std::trunc(key);
      if (slots[a]) {
        slots[a]->keys[static_cast<size_t>(i)].time = T;
        slots[a]->keys[static_cast<size_t>(i)].value = key;
      }
    }
    length = std::max(length, Trunc(T));
  }
  for (int a = 0; a < axes; ++a) {
    CurveSetRange(path.curves[a]);
    CurvePrepareNewton(path.curves[a]);
  }
  // The path ends one frame before its last key, where AdvanceTween sets the offset to 0 or starts
  // the loop again. In the example above that is frame 59.
  t.frames = length - 1;
  t.frame = 0;
  t.type = 9;
  // This has to come after the keys are filled, as the first key still reads the old base.
  for (int a = 0; a < axes; ++a) base[a] = last[a];
}

void CAdvLayer::BuildPath(int channel, int type, Repeat repeat) {
  if (channel < 0 || channel > 3) return;
  PointPath& path = paths_[static_cast<size_t>(channel)];
  path.type = type;
  path.loop = repeat == Repeat::Loop;
  switch (channel) {
    case kMoveChannel: {
      float base[2] = {X, Y};
      BuildChannelPath(path, move_, base, moveOffset_, 2, PathValues::Whole);
      X = base[0];
      Y = base[1];
      break;
    }
    case kZoomChannel: {
      float base[2] = {ZoomX, ZoomY};
      BuildChannelPath(path, zoom_, base, zoomOffset_, 2, PathValues::AsGiven);
      ZoomX = base[0];
      ZoomY = base[1];
      break;
    }
    case kAngleChannel: BuildChannelPath(path, angle_, &Angle, &angleOffset_, 1, PathValues::Whole); break;
    case kAlphaChannel: {
      // Alpha runs through its own curve, advanced by AdvanceAlphaPath, and takes just the time
      // and first value of each point. It starts from the alpha shown now, and the value the build
      // returns becomes the new base.
      alphaPath_.points.clear();
      for (const auto& p : path.points) alphaPath_.points.emplace_back(p[0], p[1]);
      BaseAlpha = CurveBuildFromPoints(alphaPath_, repeat, BaseAlpha + alphaPathOffset_);
      break;
    }
  }
}

void CAdvLayer::AdvanceTween(Tween& t, int channel, float* offsets, int axes) {
  // A tween takes frames + 1 steps, from 0 up to and including its length, and rests once past it.
  if (t.frame > t.frames) return;
  PointPath& path = paths_[static_cast<size_t>(channel)];
  if (t.type == 9) {
    for (int a = 0; a < axes; ++a) offsets[a] = CurveEvaluate(path.curves[a], path.type, static_cast<float>(t.frame));
    if (t.frame == t.frames) {
      // A looping path runs again from where it is (its last point).
      if (path.loop) {
        // BuildPath takes the offsets just evaluated as its start and sets the frame to 0; the
        // increment below then moves on to frame 1, since the place for frame 0 is already
        // showing.
        BuildPath(channel, path.type, Repeat::Loop);
      } else {
        for (int a = 0; a < axes; ++a) offsets[a] = 0;
      }
    }
  } else {
    for (int a = 0; a < axes; ++a) {
      float v;
      if (TweenValue(t.type, channel == kMoveChannel, t.frame, t.frames, t.from[a], t.control[a], t.to[a], &v))
        offsets[a] = v;
    }
  }
  t.frame += 1;
}

void CAdvLayer::AdvanceAlphaPath() {
  CurvePath& p = alphaPath_;
  // Without a curve or an end time there is no path to run.
  if (p.curve < 0 || p.endTime < 0) return;
  alphaPathOffset_ = CurveEvaluate(p.curve, paths_[kAlphaChannel].type, static_cast<float>(p.time));
  if (p.time == p.endTime) {
    if (p.flag) {
      BaseAlpha = CurveBuildFromPoints(p, Repeat::Loop, BaseAlpha + alphaPathOffset_);
    } else {
      // The time stays at the end, so later frames come through here again and keep the offset at
      // 0.
      alphaPathOffset_ = 0;
    }
  } else {
    p.time += 1;
  }
}

// ---------------------------------------------------------------------------
// Frame

void CAdvLayer::Update() {
  env_ = CurrentLayerEnvironment();
  // A pause stops everything that counts, such as frames, fades, changes, tweens and the sprite's
  // own steps. env_ is already fresh by then.
  if (env_.paused) return;
  Frame += 1;
  if (sub_) sub_->Update(env_.voicePlaying);
  // A one-shot motion stops on its last frame.
  if (!loopFlag_ && sprite_ && sprite_->Kind() == kSpriteProfile && MotionPastEnd(*sprite_, Frame + 1)) Frame -= 1;

  fadeFactor_ = 1.0f;
  if (fadeRemaining_ > 0) {
    const int length = std::max(1, Trunc(fadeDuration_));
    // A fade-in over 4 frames gives 0, 0.25, 0.5 and then 1: on the fourth step 0.75 is computed
    // but replaced by the end value, because nothing remains.
    const int elapsed = Trunc(fadeDuration_ - fadeRemaining_);
    fadeRemaining_ -= 1;
    fadeFactor_ = fadeStart_ + (fadeEnd_ - fadeStart_) * static_cast<float>(elapsed) / static_cast<float>(length);
    if (fadeRemaining_ <= 0) {
      fadeFactor_ = fadeEnd_;
      if (fadeEnd_ == 0) {
        // The return has to follow directly, since no member may be touched after this. A layer
        // that fades to 0 must therefore have been made with new.
        delete this;
        return;
      }
    }
  }
  if (ShakeFrames > 0) --ShakeFrames;
  // A name's "(lN)" marker: at its last frame the movie goes on from frame
  // N (a plain "(l)" loops the whole movie through its play type).
  if (loopFrame_ > 0) {
    const int graph = MovieGraphOf(sprite_.get());
    const int count = graph != -1 ? DaDor::GraphMovie_GetStreamInfo(graph) : -1;
    if (count > 0 && DaDor::GraphMovie_GetFrame(graph) >= count - 1) {
      // A marker beyond the movie's length goes back to the last frame instead of seeking outside
      // it.
      DaDor::GraphMovie_SeekFrame(graph, std::min(loopFrame_, count - 1));
      DaDor::GraphMovie_Play(graph, 1, 0);
    }
  }

  if (changeInCounter_ >= 0) {
    const int half = changeInDuration_ / 2;
    if (changeInCounter_ > half) {
      fadeFactor_ = 0;
    } else if (half > 0) {
      // Multiplied into the factor from above, so a fade running at the same time still counts.
      // The first half of the counter hides the picture; with 30, counts 15 down to 0 raise it
      // from 0 to 1, and -1 means finished.
      fadeFactor_ = fadeFactor_ * static_cast<float>(half - changeInCounter_) / static_cast<float>(half);
    }
    --changeInCounter_;
  }
  if (changeOutCounter_ > 0) {
    const int half = changeOutDuration_ / 2;
    if (changeOutCounter_ > half || half <= 0) {
      previousFactor_ = 1.0f;
    } else {
      previousFactor_ = 1.0f - static_cast<float>(half - changeOutCounter_) / static_cast<float>(half);
    }
    // The old sprite is released in the update that ends its fade, not at the next change.
    if (--changeOutCounter_ == 0) previousSprite_.reset();
  }

  // The offsets step before the sprite's Advance below, so a skeleton is posed with this frame's
  // values.
  AdvanceTween(move_, kMoveChannel, moveOffset_, 2);
  AdvanceTween(zoom_, kZoomChannel, zoomOffset_, 2);
  AdvanceTween(angle_, kAngleChannel, &angleOffset_, 1);
  AdvanceAlphaPath();

  if (LayerType == 2 && env_.mouseX > 0 && env_.mouseX < env_.screenWidth && env_.mouseY > 0 &&
      env_.mouseY < env_.screenHeight) {
    // ScreenPosition adds the camera's centre back: with the mouse at 700 and a centre of 640, X
    // is 60. A mouse on or beyond the screen's edge leaves the layer at its last place.
    X = static_cast<float>(env_.mouseX - env_.camera.centreX);
    Y = static_cast<float>(env_.mouseY - env_.camera.centreY);
  }
  // The sprite steps to this frame even when the layer is not drawn: a
  // motion's user keys set its loop start, a skeleton is placed, scaled,
  // turned and posed (it draws as posed).
  if (sprite_) {
    const float zx = env_.camera.zoomX;
    sprite_->Advance(Frame, static_cast<float>(GetScreenX(Picture::Current)),
                     static_cast<float>(GetScreenY(Picture::Current)), (ZoomX + zoomOffset_[0]) * zx,
                     (ZoomY + zoomOffset_[1]) * zx, Angle + angleOffset_);
  }
}

namespace {

// One axis of a layer's screen position. Under the camera the place moves by
// the camera's whole-dot offset, scales with its zoom about its centre, and,
// with centre correction, gives back the picture's centre point scaled with
// the zoom it is drawn with.
struct ScreenAxis {
  float place;  // offset + position + path offset (a centred layer less half its width)
  float cameraOffset;
  float cameraZoom;
  int32_t cameraCentre;
  float centre;  // the current picture's centre (whole dots) or the previous one's
  float zoom;    // zoom offset + the zoom of that picture
};

int ScreenPosition(const ScreenAxis& a, bool cameraEnabled, bool centreCorrection) {
  float v = a.place;
  if (cameraEnabled) {
    // With place 100, camera offset 20.7, zoom 2 and camera centre 640 this is (100 + 20) * 2 +
    // 640 = 880. A picture centre of 50 at zoom 1 then takes off 100, leaving 780.
    v = (v + static_cast<float>(Trunc(a.cameraOffset))) * a.cameraZoom + static_cast<float>(a.cameraCentre);
    if (centreCorrection) v -= a.centre * (a.zoom * a.cameraZoom);
  }
  return Trunc(v);
}

}  // namespace

// Works on env_ as last taken and does not refresh it, so callers do that first.
int CAdvLayer::GetScreenX(Picture picture) const {
  const bool previous = picture == Picture::Previous;
  const LayerCamera& c = env_.camera;
  float place = OffsetX + X + moveOffset_[0];
  // Type 1 centres across alone, by half the unscaled width; GetScreenY has no such step.
  if (LayerType == 1) place -= static_cast<float>(HalfDown(ImageWidth()));
  const float centre = previous ? previousCenterX_ : static_cast<float>(Trunc(centerX_));
  const float zoom = zoomOffset_[0] + (previous ? previousZoomX_ : ZoomX);
  return ScreenPosition({place, c.offsetX, c.zoomX, c.centreX, centre, zoom}, CameraEnabled, c.centreCorrection);
}

// Both pictures use the vertical zoom (the current one drawn with it too).
int CAdvLayer::GetScreenY(Picture picture) const {
  const bool previous = picture == Picture::Previous;
  const LayerCamera& c = env_.camera;
  const float centre = previous ? previousCenterY_ : static_cast<float>(Trunc(centerY_));
  const float zoom = zoomOffset_[1] + (previous ? previousZoomY_ : ZoomY);
  return ScreenPosition({OffsetY + Y + moveOffset_[1], c.offsetY, c.zoomY, c.centreY, centre, zoom}, CameraEnabled,
                        c.centreCorrection);
}

// The one source of the current picture's place for drawing, hit tests, keys and reach. A change
// to the placing belongs here so that these keep agreeing.
CAdvLayer::DrawPlace CAdvLayer::CurrentDrawPlace() const {
  const LayerCamera& c = env_.camera;
  DrawPlace p;
  p.x = GetScreenX(Picture::Current);
  p.y = GetScreenY(Picture::Current);
  p.scaleX = (ZoomX + zoomOffset_[0]) * c.zoomX;
  p.scaleY = (ZoomY + zoomOffset_[1]) * c.zoomY;
  p.angle = Angle + angleOffset_;
  // A change draws both pictures flat.
  p.inDepth = ThreeD && !ChangeRunning();
  p.depth = Trunc(Z + (CameraEnabled ? c.depth : 0.0f));
  return p;
}

SpriteCamera CAdvLayer::DepthCamera() const {
  SpriteCamera camera;
  camera.centreX = env_.camera.centreX;
  camera.centreY = env_.camera.centreY;
  return camera;
}

// Draws the part block first and the sprite over it. The alpha uses the fade factors Update left,
// so Draw itself moves no counter.
void CAdvLayer::Draw() {
  env_ = CurrentLayerEnvironment();
  if (sub_) {
    int rx = 0, ry = 0;
    float rsx = 1.0f, rsy = 1.0f, ra = 0;
    const int ref = sub_->ReferenceLayer;
    if (ref != -1 && ScriptLayerSlots && ref >= 0 && ref < ScriptLayerSlotCount) {
      // A slot may be empty or hold another kind of layer; the cast gives null for both, and the
      // part block then keeps the neutral reference.
      auto* other = dynamic_cast<CAdvLayer*>(ScriptLayerSlots[ref]);
      if (other && other->Sub()) {
        const CAdvLayerSub& s = *other->Sub();
        rx = s.GetPathX();
        ry = s.GetPathY();
        rsx = s.GetScaleX();
        rsy = s.GetScaleY();
        ra = s.GetAngle();
      }
    }
    sub_->Draw(rx, ry - 16, rsx, rsy, ra, env_.mouseX, env_.mouseY);
  }
  if (!sprite_) return;
  SetBright(env_.screenColour[0] * ColorR, env_.screenColour[1] * ColorG, env_.screenColour[2] * ColorB);

  const LayerCamera& c = env_.camera;
  const DrawPlace place = CurrentDrawPlace();
  int x0 = place.x, y0 = place.y;
  const int x1 = GetScreenX(Picture::Previous), y1 = GetScreenY(Picture::Previous);
  const float sx = place.scaleX, sy = place.scaleY, a = place.angle;
  const float alpha = (BaseAlpha + alphaPathOffset_) * fadeFactor_;

  if (ShakeFrames > 0 && env_.rand) {
    // The cap keeps 2 * amp within 32 bits. An amplitude of 5 gives shifts from -5 to 4, and 0 is
    // skipped because the remainder would divide by zero.
    const int64_t amp = std::min<int64_t>(std::llabs(ShakeAmplitude), 1 << 20);
    if (amp != 0) {
      x0 += static_cast<int>(env_.rand->Next() % static_cast<uint32_t>(2 * amp) - amp);
      y0 += static_cast<int>(env_.rand->Next() % static_cast<uint32_t>(2 * amp) - amp);
    }
  }

  if (ChangeRunning()) {
    // The old picture goes down first and the new one fades in over it. The shake moves the new
    // one alone.
    if (previousSprite_) {
      previousSprite_->DrawF(
          Frame, static_cast<float>(x1), static_cast<float>(y1), (BaseAlpha + alphaPathOffset_) * previousFactor_,
          (previousZoomX_ + zoomOffset_[0]) * c.zoomX, (previousZoomY_ + zoomOffset_[1]) * c.zoomY, a, BlendMode);
    }
    sprite_->SelectMotion(Motion);
    sprite_->Draw(Frame, x0, y0, alpha, sx, sy, a, BlendMode);
  } else if (place.inDepth) {
    sprite_->SelectMotion(Motion);
    sprite_->DrawInCamera(DepthCamera(), Frame, static_cast<float>(x0), static_cast<float>(y0),
                          static_cast<float>(place.depth), alpha, sx, sy, a, BlendMode);
  } else {
    sprite_->SelectMotion(Motion);
    sprite_->DrawF(Frame, static_cast<float>(x0), static_cast<float>(y0), alpha, sx, sy, a, BlendMode);
  }

  // Bright and blend mode are global draw state, so both go back to neutral for whatever is drawn
  // next.
  SetBright(1, 1, 1);
  const BlendCachePair cached = CachedBlendMode();
  if (cached.mode != 0 || cached.param != 255) SetBlendModeCached(0, 255);
}

// What Draw above would show: a still picture, a cross-fade between two or
// nothing. Part blocks, shakes, pictures in the camera's depth and moving
// sprites are drawn every frame.
bool CAdvLayer::DescribeDraw(DrawKey& key) {
  // Draw takes the same environment first; taking it here changes nothing.
  env_ = CurrentLayerEnvironment();
  // False means the layer cannot be described and has to be drawn. Whatever Draw comes to depend
  // on must go into the key or be refused here, or an outdated picture would be taken as current.
  if (sub_ || ThreeD) return false;
  key.AddTag(sprite_.get());
  if (!sprite_) return true;
  if (ShakeFrames > 0 && env_.rand) return false;
  key.AddFloat(env_.screenColour[0] * ColorR);
  key.AddFloat(env_.screenColour[1] * ColorG);
  key.AddFloat(env_.screenColour[2] * ColorB);
  const LayerCamera& c = env_.camera;
  const DrawPlace place = CurrentDrawPlace();
  const float a = place.angle;
  const float alpha = (BaseAlpha + alphaPathOffset_) * fadeFactor_;
  const bool crossFade = ChangeRunning();
  // Keeps a cross-fade apart from a single picture whose other values happen to be the same.
  key.Add(crossFade);
  if (crossFade) {
    key.AddTag(previousSprite_.get());
    if (previousSprite_ &&
        !previousSprite_->DescribeDraw(key, GetScreenX(Picture::Previous), GetScreenY(Picture::Previous),
                                       (BaseAlpha + alphaPathOffset_) * previousFactor_,
                                       (previousZoomX_ + zoomOffset_[0]) * c.zoomX,
                                       (previousZoomY_ + zoomOffset_[1]) * c.zoomY, a, BlendMode))
      return false;
  }
  return sprite_->DescribeDraw(key, place.x, place.y, alpha, place.scaleX, place.scaleY, a, BlendMode);
}

// What Draw above does: the current picture's reach, joined by the
// previous one's while a change fades between them (a cross-fade covers
// nothing). Part blocks, shakes (they draw the main object's random
// numbers) and pictures in the camera's depth cannot say.
bool CAdvLayer::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  (void)target;
  env_ = CurrentLayerEnvironment();
  if (sub_ || ThreeD) return false;
  reach = TaskDrawReach{};
  // A layer without a sprite draws nothing, so the empty reach it returns is a full answer.
  reach.onlyPaints = true;
  if (!sprite_) return true;
  if (ShakeFrames > 0 && env_.rand) return false;
  const LayerCamera& c = env_.camera;
  const DrawPlace place = CurrentDrawPlace();
  const float a = place.angle;
  reach = sprite_->ReachOfDraw(place.x, place.y, (BaseAlpha + alphaPathOffset_) * fadeFactor_, place.scaleX,
                               place.scaleY, a, BlendMode);
  if (!ChangeRunning()) return true;
  reach.cover = {};
  if (!previousSprite_) return true;
  const TaskDrawReach previous = previousSprite_->ReachOfDraw(
      GetScreenX(Picture::Previous), GetScreenY(Picture::Previous), (BaseAlpha + alphaPathOffset_) * previousFactor_,
      (previousZoomX_ + zoomOffset_[0]) * c.zoomX, (previousZoomY_ + zoomOffset_[1]) * c.zoomY, a, BlendMode);
  const TaskRect& p = previous.bounds;
  // An empty rectangle is left out of the join, as its coordinates would stretch the bounds for
  // nothing.
  if (reach.bounds.Empty())
    reach.bounds = p;
  else if (!p.Empty())
    reach.bounds = {std::min(reach.bounds.left, p.left), std::min(reach.bounds.top, p.top),
                    std::max(reach.bounds.right, p.right), std::max(reach.bounds.bottom, p.bottom)};
  // The joined draw just paints if both pictures do.
  reach.onlyPaints = reach.onlyPaints && previous.onlyPaints;
  return true;
}

// The caller gets a bare pointer to a layer made with new, as the deletion at the end of a
// fade-out needs.
CAdvLayer* NewAdvLayer(const std::string& file, LayerMovieFlags movie) {
  auto* layer = new CAdvLayer();
  if (layer) layer->ConstructWithFile(movie.Loop, movie.AlphaMovie, 0, file);
  return layer;
}
