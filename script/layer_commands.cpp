// The script's layer commands: loading, changing, releasing, fading and
// styling the 128 numbered layers (LAYERLOAD … LAYER3DDISABLE), their
// tweens and point paths (LAYERMOVE … LAYERLOOPALPHAPASS, LAYER_MOVE,
// LAYER_SCALE) and the commands of a layer's work block (LAYER_LOAD …
// LAYER_ANIME_LIPSYNC). A command reads all its arguments, then acts on
// the layer when the number names one. Numbers outside 0..127 and path,
// animation indices outside 0..15 are refused with the script's error box
// before anything is written.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/path_util.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/script_messages.h"

namespace {

// レイヤー番号が範囲外です
constexpr char kMsgLayerNumberRange[] =
    "\x83\x8c\x83\x43\x83\x84\x81\x5b\x94\xd4\x8d\x86\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7";
// パス番号が範囲外です
constexpr char kMsgPathNumberRange[] =
    "\x83\x70\x83\x58\x94\xd4\x8d\x86\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7";
// アニメーション番号が範囲外です
constexpr char kMsgAnimationNumberRange[] =
    "\x83\x41\x83\x6a\x83\x81\x81\x5b\x83\x56\x83\x87\x83\x93\x94\xd4\x8d\x86\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5"
    "\x82\xb7";
// 裸, 裸エプロン, ボンデージ: the costume skins.
constexpr char kSkinBare[] = "\x97\x87";
constexpr char kSkinApron[] = "\x97\x87\x83\x47\x83\x76\x83\x8d\x83\x93";
constexpr char kSkinBondage[] = "\x83\x7b\x83\x93\x83\x66\x81\x5b\x83\x57";

// Offsets of the loop and "(a)" flags in a layer record.
constexpr size_t kRecordLoopFlag = 337;
constexpr size_t kRecordAlphaMovieFlag = 339;

constexpr int kFamilyMove = 0;
constexpr int kFamilyScale = 1;

std::string Lower(const std::string& s) {
  std::string out = s;
  ToLowerSjis(out);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void CAdvScript::CreateLayer(int n, const std::string& file) {
  if (n < 0 || n >= kLayerCount) return;
  LayerRecord& r = block_->LayerRecords[n];
  r.Used = 1;
  CopyTextField(r.FileName, sizeof r.FileName, file.c_str());
  for (size_t offset : LayerRecord::kResetOffsets) SetLe32(&r, offset, 0);
  host_->RegisterPicture(file);
  AdvLayer* layer = presentation_ ? presentation_->CreateLayer(false, false, file) : nullptr;
  Layers[static_cast<size_t>(n)] = layer;
  if (!layer) return;
  layer->SetPriority(3000.0f + static_cast<float>(n));
  const auto& skin = LayerSkins[static_cast<size_t>(n)];
  if (layer->IsSkeleton() && !skin.first.empty() && Lower(file) == Lower(skin.second)) layer->SetSkin(skin.first);
}

void CAdvScript::StartLayerCrossFade() {
  if (presentation_) presentation_->CreateTransition(60, 255, false, "");
}

void CAdvScript::ReleaseLayer(int n) {
  if (n < 0 || n >= kLayerCount) return;
  if (AdvLayer* layer = Layers[static_cast<size_t>(n)]) {
    Layers[static_cast<size_t>(n)] = nullptr;
    DeleteTask(layer);
  }
  block_->LayerRecords[n].Used = 0;
}

bool CAdvScript::IsEffectShortcut() {
  return IsInstantSkip() || host_->ScreenFadeValue() == -1.0f || host_->EffectMode() < 2;
}

void CAdvScript::SaveLayerRecords() {
  for (int n = 0; n < kLayerCount; ++n) {
    AdvLayer* layer = Layers[static_cast<size_t>(n)];
    if (layer && block_->LayerRecords[n].Used) layer->SaveRecord(block_->LayerRecords[n]);
  }
}

void CAdvScript::RestoreLayers() {
  for (int n = 0; n < kLayerCount; ++n) {
    if (AdvLayer* old = Layers[static_cast<size_t>(n)]) {
      Layers[static_cast<size_t>(n)] = nullptr;
      DeleteTask(old);
    }
    const LayerRecord& r = block_->LayerRecords[n];
    if (!r.Used || !presentation_) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    const std::string name(r.FileName, TextFieldLength(r.FileName, sizeof r.FileName));
    AdvLayer* layer = presentation_->CreateLayer(bytes[kRecordLoopFlag] != 0, bytes[kRecordAlphaMovieFlag] != 0, name);
    Layers[static_cast<size_t>(n)] = layer;
    if (layer) layer->LoadRecord(r);
  }
}

// ---------------------------------------------------------------------------
// The commands

CAdvScript::Exit CAdvScript::StmtLayer(int32_t token) {
  // Layer family: the separator before each argument is skipped untested.
  auto arg = [this] {
    GetToken();
    return EvalExpression();
  };
  auto intArg = [&] { return TruncateToInt(arg()); };
  // A string argument: false (the token left current) when there is none.
  auto stringArg = [this](std::string& out) {
    GetToken();
    if (CurrentToken != TK_STRING) return false;
    out = TokenText;
    GetToken();
    return true;
  };
  // Work-block family: a ',' is required between arguments.
  auto nextArg = [this] {
    if (CurrentToken != ',') ReportError(kMsgMissingComma);
    GetToken();
    return EvalExpression();
  };
  auto nextInt = [&] { return TruncateToInt(nextArg()); };
  auto nextString = [this] {
    if (CurrentToken != ',') ReportError(kMsgMissingComma);
    GetToken();
    if (CurrentToken != TK_STRING) ReportError(kMsgFileNameMissing);
    std::string s = TokenText;
    GetToken();
    return s;
  };
  // The layer number: refused outside 0..127.
  auto checked = [this](int n) -> AdvLayer* {
    if (n < 0 || n >= kLayerCount) {
      ReportError(kMsgLayerNumberRange);
      return nullptr;
    }
    return Layers[static_cast<size_t>(n)];
  };
  auto validNumber = [this](int n) {
    if (n >= 0 && n < kLayerCount) return true;
    ReportError(kMsgLayerNumberRange);
    return false;
  };
  auto checkIndex = [this](int i, const char* message) {
    if (i >= 0 && i < AdvLayerBlock::kPaths) return true;
    ReportError(message);
    return false;
  };
  auto skipFurther = [&] {
    while (CurrentToken == ',') arg();
  };

  switch (token) {
    case TK_LAYERLOAD:
    case TK_LAYERCHANGE: {
      const int n = intArg();
      std::string file;
      if (!stringArg(file)) return Exit::Poll;
      bool hasPlace = false, hasZoom = false, hasAngle = false;
      float x = 0, y = 0, zx = 0, zy = 0, angle = 0;
      if (CurrentToken == ',') {
        x = arg();
        y = arg();
        hasPlace = true;
        if (CurrentToken == ',') {
          zx = arg();
          zy = arg();
          hasZoom = true;
          if (CurrentToken == ',') {
            angle = arg();
            hasAngle = true;
          }
        }
      }
      if (!validNumber(n)) return Exit::Poll;
      AdvLayer* layer = Layers[static_cast<size_t>(n)];
      const bool keep = layer && layer->GetFileName() == Lower(file) && layer->IsSkeleton();
      if (!keep) {
        if (layer && token == TK_LAYERCHANGE) {
          layer->Change(3, file);
          LayerRecord& r = block_->LayerRecords[n];
          r.Used = 1;
          CopyTextField(r.FileName, sizeof r.FileName, file.c_str());
          for (size_t offset : LayerRecord::kResetOffsets) SetLe32(&r, offset, 0);
          host_->RegisterPicture(file);
        } else {
          if (layer) {
            Layers[static_cast<size_t>(n)] = nullptr;
            DeleteTask(layer);
          }
          CreateLayer(n, file);
        }
      }
      layer = Layers[static_cast<size_t>(n)];
      if (!layer) return Exit::Poll;
      if (token == TK_LAYERLOAD) layer->BaseAlpha = 1.0f;
      if (hasPlace) {
        layer->X = x;
        layer->Y = y;
      }
      if (hasZoom) {
        layer->ZoomX = zx / 100.0f;
        layer->ZoomY = zy / 100.0f;
      }
      if (hasAngle) layer->Angle = angle;
      return Exit::Poll;
    }
    case TK_LAYERTYPE: {
      const int n = intArg();
      const bool hasType = CurrentToken == ',';
      const int t = hasType ? intArg() : 0;
      AdvLayer* layer = checked(n);
      if (layer && hasType && t >= 0 && t <= 2) layer->LayerType = t;
      return Exit::Poll;
    }
    case TK_LAYERRELEASE: {
      const int n = intArg();
      if (validNumber(n)) ReleaseLayer(n);
      return Exit::Poll;
    }
    case TK_LAYERRELEASEALL:
      for (int n = 0; n < kLayerCount; ++n) ReleaseLayer(n);
      return NextTokenExit();
    case TK_LAYERFADEIN: {
      const int n = intArg();
      const int frames = intArg();
      if (AdvLayer* layer = checked(n)) {
        layer->SetPriority(layer->Priority + 0.1f);
        const float f = static_cast<float>(frames);
        layer->StartFadeIn(IsEffectShortcut() && !SkipMode ? f * 0.25f : f);
      }
      return Exit::Poll;
    }
    case TK_LAYERFADEOUT: {
      const int n = intArg();
      const int frames = intArg();
      if (!validNumber(n)) return Exit::Poll;
      AdvLayer* layer = Layers[static_cast<size_t>(n)];
      if (layer && !IsEffectShortcut() && !SkipMode && frames >= 2) {
        layer->SetPriority(layer->Priority + 0.1f);
        layer->StartFadeOut(frames);
        Layers[static_cast<size_t>(n)] = nullptr;
        block_->LayerRecords[n].Used = 0;
      } else {
        ReleaseLayer(n);
      }
      return Exit::Poll;
    }
    case TK_LAYERPOSITION: {
      const int n = intArg();
      const float x = arg(), y = arg();
      if (AdvLayer* layer = checked(n)) {
        layer->StopMove();
        layer->X = x;
        layer->Y = y;
      }
      return Exit::Poll;
    }
    case TK_LAYERPRIORITY: {
      const int n = intArg();
      const float p = arg();
      GetToken();
      if (AdvLayer* layer = checked(n)) layer->SetPriority(std::isfinite(p) ? p : layer->Priority);
      return Exit::Poll;
    }
    case TK_LAYERCENTER: {
      const int n = intArg();
      const int cx = intArg(), cy = intArg();
      skipFurther();
      if (AdvLayer* layer = checked(n)) layer->SetCenter(cx, cy);
      return Exit::Poll;
    }
    case TK_LAYERMODE: {
      const int n = intArg();
      const int m = intArg();
      static constexpr int kModes[] = {0, 1, 2, 6, 7};
      AdvLayer* layer = checked(n);
      if (layer && m >= 0 && m <= 4) layer->BlendMode = kModes[m];
      return Exit::Poll;
    }
    case TK_LAYERCOLOR: {
      const int n = intArg();
      const float r = arg(), g = arg(), b = arg();
      if (AdvLayer* layer = checked(n)) {
        layer->ColorR = r / 100.0f;
        layer->ColorG = g / 100.0f;
        layer->ColorB = b / 100.0f;
      }
      return Exit::Poll;
    }
    case TK_LAYERALPHA: {
      const int n = intArg();
      const float a = arg();
      if (AdvLayer* layer = checked(n)) layer->BaseAlpha = a / 100.0f;
      return Exit::Poll;
    }
    case TK_LAYERPLAYSPEED: {
      const int n = intArg();
      const float s = arg();
      if (AdvLayer* layer = checked(n)) layer->SetPlaySpeed(s / 100.0f);
      return Exit::Poll;
    }
    case TK_LAYERMOTION: {
      const int n = intArg();
      const int m = intArg();
      if (AdvLayer* layer = checked(n)) {
        layer->Motion = m;
        layer->Frame = 0;
      }
      return Exit::Poll;
    }
    case TK_LAYERSKIN: {
      const int n = intArg();
      std::string skin;
      if (!stringArg(skin)) return Exit::Poll;
      AdvLayer* layer = checked(n);
      if (!layer) return Exit::Poll;
      const int costume = host_->Costume();
      const char* candidate = costume == 1   ? kSkinBare
                              : costume == 2 ? kSkinApron
                              : costume == 3 ? kSkinBondage
                                             : skin.c_str();
      std::string applied = SjisToUtf8String(candidate);
      bool ok = layer->SetSkin(applied);
      if (!ok && (costume == 2 || costume == 3)) {
        applied = SjisToUtf8String(kSkinBare);
        ok = layer->SetSkin(applied);
      }
      if (!ok) {
        applied = SjisToUtf8String(skin);
        ok = layer->SetSkin(applied);
      }
      if (ok) LayerSkins[static_cast<size_t>(n)] = {applied, layer->GetFileName()};
      return Exit::Poll;
    }
    case TK_LAYERANIMATION:
    case TK_LAYERADDANIMATION: {
      const int n = intArg();
      std::string name;
      if (!stringArg(name)) return Exit::Poll;
      AdvLayer* layer = checked(n);
      if (!layer) return Exit::Poll;
      if (token == TK_LAYERANIMATION) {
        layer->SetAnimation(SjisToUtf8String(name), true);
      } else {
        layer->AddAnimation(SjisToUtf8String(name), true, 0.0f);
      }
      return Exit::Poll;
    }
    case TK_LAYEREFFECT: {
      const int n = intArg();
      const int kind = intArg();
      std::vector<float> values;
      while (CurrentToken == ',' && values.size() < 20) values.push_back(arg());
      if (!validNumber(n)) return Exit::Poll;
      AdvLayer*& slot = Layers[static_cast<size_t>(n)];
      if (!slot) {
        LayerRecord& r = block_->LayerRecords[n];
        r.Used = 1;
        r.FileName[0] = '\0';
        for (size_t offset : LayerRecord::kResetOffsets) SetLe32(&r, offset, 0);
        slot = presentation_ ? presentation_->CreateLayer(true, false, "") : nullptr;
        if (slot) slot->SetPriority(3000.0f + static_cast<float>(n));
      }
      if (slot && kind == 1) {
        slot->EffectKind = 1;
        slot->EffectParam = values.empty() ? 0 : TruncateToInt(values[0]);
        slot->EffectFactor = 1.0f;
      }
      return Exit::Poll;
    }
    case TK_LAYERPASTE:
    case TK_LAYERHITPASTE: {
      const int n = intArg();
      std::string file;
      if (!stringArg(file)) ReportError(kMsgFileNameMissing);
      const int x = intArg(), y = intArg();
      const float v = arg();
      arg();  // width: not used
      AdvLayer* layer = checked(n);
      if (!layer) return Exit::Poll;
      if (token == TK_LAYERPASTE) {
        layer->PasteImage(x, y, v / 100.0f, file);
      } else {
        int32_t mx = 0, my = 0;
        host_->MousePosition(mx, my);
        if (layer->HitTestSkeleton(mx - x, my - y)) layer->PasteHitImage(x, y, file);
      }
      return Exit::Poll;
    }
    case TK_LAYERSHAKE: {
      const int n = intArg();
      const int frames = intArg(), amplitude = intArg();
      if (AdvLayer* layer = checked(n)) {
        layer->ShakeFrames = frames;
        layer->ShakeAmplitude = amplitude;
      }
      return Exit::Poll;
    }
    case TK_LAYERCAMERAENABLE:
    case TK_LAYERCAMERADISABLE:
    case TK_LAYER3DENABLE:
    case TK_LAYER3DDISABLE: {
      const int n = intArg();
      skipFurther();
      if (AdvLayer* layer = checked(n)) {
        if (token == TK_LAYERCAMERAENABLE || token == TK_LAYERCAMERADISABLE) {
          layer->CameraEnabled = token == TK_LAYERCAMERAENABLE ? 1 : 0;
        } else {
          layer->ThreeD = token == TK_LAYER3DENABLE ? 1 : 0;
        }
      }
      return Exit::Poll;
    }

    // ---- Tweens ----
    case TK_LAYERMOVE:
    case TK_LAYERZOOM: {
      const int n = intArg();
      const int frames = intArg();
      const float a = arg(), b = arg();
      const int kind = CurrentToken == ',' ? intArg() : 2;
      if (AdvLayer* layer = checked(n)) {
        if (token == TK_LAYERMOVE) {
          layer->MoveTo(frames, kind, a, b);
        } else {
          layer->ZoomTo(frames, kind, a / 100.0f, b / 100.0f);
        }
      }
      return Exit::Poll;
    }
    case TK_LAYERANGLE: {
      const int n = intArg();
      const int frames = intArg();
      const float angle = arg();
      const int kind = CurrentToken == ',' ? intArg() : 2;
      if (AdvLayer* layer = checked(n)) layer->RotateTo(frames, kind, angle);
      return Exit::Poll;
    }
    case TK_LAYER_SCALE: {
      const int n = intArg();
      const int frames = intArg();
      const float zx0 = arg(), zy0 = arg(), zx1 = arg(), zy1 = arg();
      if (CurrentToken == ',') arg();  // not used
      if (AdvLayer* layer = checked(n)) {
        layer->ZoomTo(0, 2, zx0 / 100.0f, zy0 / 100.0f);
        layer->ZoomTo(frames, 2, zx1 / 100.0f, zy1 / 100.0f);
      }
      return Exit::Poll;
    }
    case TK_LAYER_MOVE: {
      const int n = intArg();
      const float ms = arg();
      const float x0 = arg(), y0 = arg(), x1 = arg(), y1 = arg();
      const int kind = intArg();
      if (AdvLayer* layer = checked(n)) {
        layer->ClearPathPoints(0);
        layer->AddPathPoint(0, 0, x0, y0);
        layer->AddPathPoint(0, ms / 15.0f, x1, y1);
        layer->BuildPath(0, kind, false);
      }
      return Exit::Poll;
    }

    // ---- Point paths ----
    case TK_LAYERMOVEPASS:
    case TK_LAYERLOOPMOVEPASS:
    case TK_LAYERZOOMPASS:
    case TK_LAYERLOOPZOOMPASS:
    case TK_LAYERANGLEPASS:
    case TK_LAYERLOOPANGLEPASS:
    case TK_LAYERALPHAPASS:
    case TK_LAYERLOOPALPHAPASS: {
      int channel = 0, values = 2;
      bool loop = false, wholeTimes = true;
      float divisor = 1.0f;  // zoom and alpha values are percentages
      switch (token) {
        case TK_LAYERLOOPMOVEPASS: loop = true; break;
        case TK_LAYERLOOPZOOMPASS: loop = true; [[fallthrough]];
        case TK_LAYERZOOMPASS:
          channel = 1;
          divisor = 100.0f;
          break;
        case TK_LAYERANGLEPASS: channel = 2, values = 1, wholeTimes = false; break;
        case TK_LAYERLOOPANGLEPASS: channel = 2, values = 1, loop = true; break;
        case TK_LAYERALPHAPASS: channel = 3, values = 1, wholeTimes = false, divisor = 100.0f; break;
        case TK_LAYERLOOPALPHAPASS: channel = 3, values = 1, wholeTimes = false, divisor = 100.0f, loop = true; break;
        default: break;
      }
      const int n = intArg();
      const int kind = intArg();
      struct Point {
        float t, a, b;
      };
      std::vector<Point> points;
      while (CurrentToken == ',') {
        Point p{};
        p.t = arg();
        if (wholeTimes) p.t = static_cast<float>(TruncateToInt(p.t));
        p.a = arg() / divisor;
        if (values == 2) p.b = arg() / divisor;
        points.push_back(p);
      }
      if (AdvLayer* layer = checked(n)) {
        layer->ClearPathPoints(channel);
        layer->AddPathPoint(channel, 0, 0, 0);
        for (const Point& p : points) layer->AddPathPoint(channel, p.t, p.a, p.b);
        layer->BuildPath(channel, kind, loop);
      }
      return Exit::Poll;
    }

    // ---- Work blocks ----
    case TK_LAYER_LOAD:
    case TK_LAYER_LOAD_OVERLAP: {
      GetToken();
      const int n = TruncateToInt(EvalExpression());
      const std::string file = nextString();
      if (!validNumber(n)) return Exit::Poll;
      // The new picture comes in under a 60-frame cross-fade from the
      // screen as last drawn.
      if (token == TK_LAYER_LOAD_OVERLAP) StartLayerCrossFade();
      AdvLayer*& slot = Layers[static_cast<size_t>(n)];
      if (!slot && presentation_) {
        slot = presentation_->CreateLayer(false, false, "");
        if (slot) slot->SetPriority(3000.0f + static_cast<float>(n));
      }
      if (!slot) return Exit::Poll;
      slot->CreateSub(file);
      slot->BaseAlpha = 1.0f;
      return Exit::Poll;
    }
    default: break;
  }

  // The remaining work-block commands: n first, then ','-separated values.
  GetToken();
  const int n = TruncateToInt(EvalExpression());
  AdvLayerBlock* block = nullptr;
  auto target = [&]() -> AdvLayerBlock* {
    AdvLayer* layer = checked(n);
    return layer ? layer->Block() : nullptr;
  };
  auto pathCommand = [&](int family, auto&& act) {
    const int k = nextInt();
    if (!validNumber(n) || !checkIndex(k, kMsgPathNumberRange)) return;
    if ((block = target())) act(*block, family, k);
  };
  switch (token) {
    case TK_LAYER_LOAD_PASTE:
    case TK_LAYER_LOAD_PASTE_MUL: {
      const std::string file = nextString();
      const int x = nextInt(), y = nextInt();
      if (token == TK_LAYER_LOAD_PASTE) GetToken();
      if ((block = target())) block->PasteImage(x, y, file);
      return Exit::Poll;
    }
    case TK_LAYER_LOAD_PARTS: {
      const int part = nextInt();
      const std::string file = nextString();
      if ((block = target())) block->LoadPart(part, file);
      return Exit::Poll;
    }
    case TK_LAYER_FADEOUT:
      if ((block = target())) {
        StartLayerCrossFade();
        block->ReleasePart(0);
      }
      return Exit::Poll;
    case TK_LAYER_POSITION_SET: {
      const float x = nextArg(), y = nextArg();
      GetToken();
      if ((block = target())) block->SetPosition(x * 1.6f, y * 1.6f);
      return Exit::Poll;
    }
    case TK_LAYER_REFERENCE_SET:
    case TK_LAYER_LOCKMOUSE_SET:
    case TK_LAYER_ALLPASS_SPEED: {
      const float v = nextArg();
      GetToken();
      if (!(block = target())) return Exit::Poll;
      if (token == TK_LAYER_REFERENCE_SET) block->ReferenceLayer = TruncateToInt(v);
      if (token == TK_LAYER_LOCKMOUSE_SET) block->FollowMouse = TruncateToInt(v) != 0;
      if (token == TK_LAYER_ALLPASS_SPEED) block->SpeedFactor = static_cast<double>(TruncateToInt(v)) / 100.0;
      return Exit::Poll;
    }
    case TK_LAYER_MOVEPASS_PLAY:
    case TK_LAYER_SCALEPASS_PLAY:
    case TK_LAYER_MOVEPASS_PUSH:
    case TK_LAYER_SCALEPASS_PUSH:
    case TK_LAYER_MOVEPASS_TYPE:
    case TK_LAYER_SCALEPASS_TYPE: {
      const bool move =
          token == TK_LAYER_MOVEPASS_PLAY || token == TK_LAYER_MOVEPASS_PUSH || token == TK_LAYER_MOVEPASS_TYPE;
      const int k = nextInt();
      const int v = nextInt();
      GetToken();
      if (!validNumber(n) || !checkIndex(k, kMsgPathNumberRange) || !(block = target())) return Exit::Poll;
      const int family = move ? kFamilyMove : kFamilyScale;
      if (token == TK_LAYER_MOVEPASS_PLAY || token == TK_LAYER_SCALEPASS_PLAY) block->SetPathState(family, k, v);
      if (token == TK_LAYER_MOVEPASS_PUSH || token == TK_LAYER_SCALEPASS_PUSH) block->PushPath(family, k, v);
      if (token == TK_LAYER_MOVEPASS_TYPE || token == TK_LAYER_SCALEPASS_TYPE)
        block->SetPathInterpolation(family, k, v);
      return Exit::Poll;
    }
    case TK_LAYER_MOVEPASS_ADD:
    case TK_LAYER_SCALEPASS_ADD: {
      const int k = nextInt();
      const float ms = nextArg(), x = nextArg(), y = nextArg();
      GetToken();
      if (!validNumber(n) || !checkIndex(k, kMsgPathNumberRange) || !(block = target())) return Exit::Poll;
      if (token == TK_LAYER_MOVEPASS_ADD) {
        block->AddPathPoint(kFamilyMove, k, ms / 15.0f, x * 1.6f, y * 1.6f);
      } else {
        block->AddPathPoint(kFamilyScale, k, ms / 15.0f, x, y);
      }
      return Exit::Poll;
    }
    case TK_LAYER_MOVEPASS_INIT:
    case TK_LAYER_MOVEPASS_CLEAR:
    case TK_LAYER_SCALEPASS_INIT:
    case TK_LAYER_SCALEPASS_CLEAR: {
      const int family =
          token == TK_LAYER_MOVEPASS_INIT || token == TK_LAYER_MOVEPASS_CLEAR ? kFamilyMove : kFamilyScale;
      pathCommand(family, [&](AdvLayerBlock& b, int f, int k) { b.ClearPath(f, k, token == TK_LAYER_MOVEPASS_INIT); });
      GetToken();
      return Exit::Poll;
    }
    case TK_LAYER_ANIME_PLAY:
    case TK_LAYER_ANIME_PUSH:
    case TK_LAYER_ANIME_LIPSYNC:
    case TK_LAYER_ANIME_ADD:
    case TK_LAYER_ANIME_INIT:
    case TK_LAYER_ANIME_CLEAR: {
      const int a = nextInt();
      float ms = 0;
      int v = 0;
      if (token == TK_LAYER_ANIME_ADD) {
        ms = nextArg();
        v = nextInt();
      } else if (token != TK_LAYER_ANIME_INIT && token != TK_LAYER_ANIME_CLEAR) {
        v = nextInt();
      }
      GetToken();
      if (!validNumber(n) || !checkIndex(a, kMsgAnimationNumberRange) || !(block = target())) return Exit::Poll;
      switch (token) {
        case TK_LAYER_ANIME_PLAY: block->SetAnimationMode(a, v); break;
        case TK_LAYER_ANIME_PUSH: block->PushAnimation(a, v); break;
        case TK_LAYER_ANIME_LIPSYNC: block->SetLipSync(a, v != 0); break;
        case TK_LAYER_ANIME_ADD: block->AddAnimationFrame(a, v, ms / 15.0f); break;
        default: block->ClearAnimation(a); break;
      }
      return Exit::Poll;
    }
    default: return SkipLine();
  }
}
