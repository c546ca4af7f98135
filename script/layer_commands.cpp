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
#include "script/script_args.h"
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
// Shift-JIS like the script's own strings, so that StmtLayerPicture can pass either through the
// same conversion to UTF-8 before SetSkin.
constexpr char kSkinApron[] = "\x97\x87\x83\x47\x83\x76\x83\x8d\x83\x93";
constexpr char kSkinBondage[] = "\x83\x7b\x83\x93\x83\x66\x81\x5b\x83\x57";

// Offsets of the loop and "(a)" flags in a layer record.
constexpr size_t kRecordLoopFlag = 337;
// Both offsets count bytes from the start of a LayerRecord. RestoreLayers reads them through a
// byte pointer, so the compiler will not notice when a change to the record's layout moves the
// flags.
constexpr size_t kRecordAlphaMovieFlag = 339;

// The family number tells a work block which set of paths an index belongs to, so move path 3 and
// zoom path 3 are different paths.
constexpr int kFamilyMove = 0;
constexpr int kFamilyScale = 1;

// Works on a copy, so the name the caller goes on to load or store keeps its case; the result
// serves for comparing file names.
std::string Lower(const std::string& s) {
  std::string out = s;
  ToLowerSjis(out);
  return out;
}

// A layer number: refused with the script's error outside 0..127.
bool ValidLayer(CAdvScript& s, int n) {
  if (n >= 0 && n < CAdvScript::kLayerCount) return true;
  s.ReportError(kMsgLayerNumberRange);
  return false;
}

// The layer of a number (null: refused, or no layer there).
AdvLayer* CheckedLayer(CAdvScript& s, int n) { return ValidLayer(s, n) ? s.Layers[static_cast<size_t>(n)] : nullptr; }

// The work block of a layer (null: refused, or no layer there).
AdvLayerBlock* CheckedBlock(CAdvScript& s, int n) {
  // The result has to be tested before use. A refused number has already been reported by then,
  // while an empty slot gives null without a message.
  AdvLayer* layer = CheckedLayer(s, n);
  return layer ? layer->Block() : nullptr;
}

// A path or animation index of a work block: refused outside 0..15.
bool ValidIndex(CAdvScript& s, int i, const char* message) {
  // Animation indices are held to the same bound as path indices; the caller's message tells the
  // two apart.
  if (i >= 0 && i < AdvLayerBlock::kPaths) return true;
  s.ReportError(message);
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers

void CAdvScript::CreateLayer(int n, const std::string& file) {
  // Refused silently here, because StmtLayerLoad has already reported a bad number through
  // ValidLayer before it calls this.
  if (n < 0 || n >= kLayerCount) return;
  LayerRecord& r = block_->LayerRecords[n];
  // The record is filled in before the layer is made and stays in use when there is no
  // presentation, so RestoreLayers can still build the layer from it later.
  r.Used = 1;
  CopyTextField(r.FileName, sizeof r.FileName, file.c_str());
  // Clears what the previous file left at these offsets, so that it is not taken for the state of
  // the new one.
  for (size_t offset : LayerRecord::kResetOffsets) SetLe32(&r, offset, 0);
  host_->RegisterPicture(file);
  AdvLayer* layer = presentation_ ? presentation_->CreateLayer(file, {}) : nullptr;
  // This overwrites the slot without deleting a layer already in it. The caller has to release the
  // old one first, as StmtLayerLoad does, or nothing here can reach it any more.
  Layers[static_cast<size_t>(n)] = layer;
  if (!layer) return;
  // The default draw order follows the layer number: layer 5 gets 3005. The fades add 0.1 to a
  // layer's priority, which from this default still lies below the next number's 3006.
  layer->SetPriority(3000.0f + static_cast<float>(n));
  // LayerSkins pairs a skin with the file it was applied to. It is put on again only when the same
  // skeleton file returns, compared without regard to case, since another file may have no such
  // skin.
  const auto& skin = LayerSkins[static_cast<size_t>(n)];
  if (layer->IsSkeleton() && !skin.first.empty() && Lower(file) == Lower(skin.second)) layer->SetSkin(skin.first);
}

// Callers start the cross-fade before they change the layer, so that the old picture is still what
// the screen shows. Without a presentation nothing is started and the change simply takes effect.
void CAdvScript::StartLayerCrossFade() {
  if (presentation_) presentation_->CreateTransition({.Frames = 60});
}

void CAdvScript::ReleaseLayer(int n) {
  if (n < 0 || n >= kLayerCount) return;
  if (AdvLayer* layer = Layers[static_cast<size_t>(n)]) {
    // The slot is emptied before the task is deleted, so that Layers never holds a pointer to a
    // deleted layer, not even while DeleteTask runs.
    Layers[static_cast<size_t>(n)] = nullptr;
    DeleteTask(layer);
  }
  // Also done when the slot is empty: a record may be in use without a layer, and it would
  // otherwise bring the layer back in RestoreLayers.
  block_->LayerRecords[n].Used = 0;
}

// One of the three conditions is enough. StmtLayerLife asks this to shorten a fade-in and to turn
// a fade-out into an immediate release.
bool CAdvScript::IsEffectShortcut() {
  return IsInstantSkip() || host_->ScreenFadeValue() == -1.0f || host_->EffectMode() < 2;
}

// Brings the records up to date with the live layers, the counterpart of RestoreLayers. A slot
// without a layer leaves its record as it was, and a layer whose record is not in use is passed
// over.
void CAdvScript::SaveLayerRecords() {
  for (int n = 0; n < kLayerCount; ++n) {
    AdvLayer* layer = Layers[static_cast<size_t>(n)];
    if (layer && block_->LayerRecords[n].Used) layer->SaveRecord(block_->LayerRecords[n]);
  }
}

// Rebuilds the layers from the records alone. Existing layers go first, including those whose
// record is unused, so nothing from before the restore stays on the screen. It does not go through
// CreateLayer of this class, which would zero fields of the record before LoadRecord could read
// them.
void CAdvScript::RestoreLayers() {
  for (int n = 0; n < kLayerCount; ++n) {
    if (AdvLayer* old = Layers[static_cast<size_t>(n)]) {
      Layers[static_cast<size_t>(n)] = nullptr;
      DeleteTask(old);
    }
    const LayerRecord& r = block_->LayerRecords[n];
    if (!r.Used || !presentation_) continue;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    // The length is bounded by the size of the field, so a name that fills it completely needs no
    // terminating zero.
    const std::string name(r.FileName, TextFieldLength(r.FileName, sizeof r.FileName));
    // The two flags are options of the creation itself, so they are taken from the record here
    // instead of being left to LoadRecord, which needs a finished layer.
    AdvLayer* layer = presentation_->CreateLayer(
        name, {.Loop = bytes[kRecordLoopFlag] != 0, .AlphaMovie = bytes[kRecordAlphaMovieFlag] != 0});
    Layers[static_cast<size_t>(n)] = layer;
    if (layer) layer->LoadRecord(r);
  }
}

// ---------------------------------------------------------------------------
// The commands. The numbered-layer commands pass the token before each
// argument over unread; the work-block commands (LAYER_LOAD …) want a ','
// between two arguments.

std::span<const CAdvScript::Command> CAdvScript::LayerCommands() {
  // Ties a statement code to its handler, its argument list and its description. Many codes share
  // a handler, which tells them apart by the token it is given; a code added here without a case
  // there lands in that handler's default branch. The argument names are repeated in the handlers'
  // ScriptArgs calls and should be kept the same, as should the order and number of the arguments.
  static constexpr Command kTable[] = {
      // ---- Numbered layers ----
      {TK_LAYERLOAD, &CAdvScript::StmtLayerLoad,
       "layer:int, file:string, [x:number, y:number, [zoomx:number, zoomy:number, [angle:number]]]",
       "Shows a picture, skeleton or movie on a layer (a skeleton of the same file stays), opaque"},
      {TK_LAYERCHANGE, &CAdvScript::StmtLayerLoad,
       "layer:int, file:string, [x:number, y:number, [zoomx:number, zoomy:number, [angle:number]]]",
       "Changes the file a layer shows, keeping its place and look"},
      {TK_LAYERTYPE, &CAdvScript::StmtLayerLife, "layer:int, [type:int]", "Sets how a layer is placed (0..2)"},
      {TK_LAYERRELEASE, &CAdvScript::StmtLayerLife, "layer:int", "Removes a layer at once"},
      {TK_LAYERRELEASEALL, &CAdvScript::StmtLayerLife, "", "Removes every layer at once"},
      {TK_LAYERFADEIN, &CAdvScript::StmtLayerLife, "layer:int, frames:int", "Fades a layer in"},
      {TK_LAYERFADEOUT, &CAdvScript::StmtLayerLife, "layer:int, frames:int", "Fades a layer out and removes it"},
      {TK_LAYERPOSITION, &CAdvScript::StmtLayerLook, "layer:int, x:number, y:number",
       "Stops a layer's move and puts it at a place"},
      {TK_LAYERPRIORITY, &CAdvScript::StmtLayerLook, "layer:int, priority:number", "Sets a layer's draw order"},
      {TK_LAYERCENTER, &CAdvScript::StmtLayerLook, "layer:int, x:int, y:int",
       "Sets the point a layer zooms and turns about"},
      {TK_LAYERMODE, &CAdvScript::StmtLayerLook, "layer:int, mode:int", "Sets a layer's blend mode (0 normal .. 4)"},
      {TK_LAYERCOLOR, &CAdvScript::StmtLayerLook, "layer:int, red:number, green:number, blue:number",
       "Tints a layer (percent per channel)"},
      {TK_LAYERALPHA, &CAdvScript::StmtLayerLook, "layer:int, alpha:number", "Sets a layer's opacity in percent"},
      {TK_LAYERPLAYSPEED, &CAdvScript::StmtLayerLook, "layer:int, speed:number",
       "Sets a layer's animation speed in percent"},
      {TK_LAYERMOTION, &CAdvScript::StmtLayerLook, "layer:int, motion:int",
       "Plays a motion of a layer from its first frame"},
      {TK_LAYERSHAKE, &CAdvScript::StmtLayerLook, "layer:int, frames:int, amplitude:int", "Shakes a layer"},
      {TK_LAYERCAMERAENABLE, &CAdvScript::StmtLayerLook, "layer:int", "Lets the camera move a layer"},
      {TK_LAYERCAMERADISABLE, &CAdvScript::StmtLayerLook, "layer:int", "Keeps a layer out of the camera's moves"},
      {TK_LAYER3DENABLE, &CAdvScript::StmtLayerLook, "layer:int", "Draws a layer in the 3D scene"},
      {TK_LAYER3DDISABLE, &CAdvScript::StmtLayerLook, "layer:int", "Draws a layer flat again"},
      {TK_LAYERSKIN, &CAdvScript::StmtLayerPicture, "layer:int, skin:string",
       "Dresses a skeleton layer in a skin (the costume setting first)"},
      {TK_LAYERANIMATION, &CAdvScript::StmtLayerPicture, "layer:int, animation:string",
       "Plays a skeleton animation on a layer, looped"},
      {TK_LAYERADDANIMATION, &CAdvScript::StmtLayerPicture, "layer:int, animation:string",
       "Queues a skeleton animation after the current one"},
      {TK_LAYEREFFECT, &CAdvScript::StmtLayerPicture, "layer:int, kind:int, [value:number]...",
       "Gives a layer a drawing effect (made empty when there is none)"},
      {TK_LAYERPASTE, &CAdvScript::StmtLayerPicture, "layer:int, file:string, x:int, y:int, alpha:number, width:number",
       "Pastes a picture onto a layer"},
      {TK_LAYERHITPASTE, &CAdvScript::StmtLayerPicture,
       "layer:int, file:string, x:int, y:int, alpha:number, width:number",
       "Pastes a picture onto a skeleton layer where the mouse hits it"},
      {TK_LAYERMOVE, &CAdvScript::StmtLayerTween, "layer:int, frames:int, x:number, y:number, [curve:int=2]",
       "Moves a layer to a place over some frames"},
      {TK_LAYERZOOM, &CAdvScript::StmtLayerTween, "layer:int, frames:int, zoomx:number, zoomy:number, [curve:int=2]",
       "Zooms a layer to a size in percent over some frames"},
      {TK_LAYERANGLE, &CAdvScript::StmtLayerTween, "layer:int, frames:int, angle:number, [curve:int=2]",
       "Turns a layer to an angle over some frames"},
      {TK_LAYER_SCALE, &CAdvScript::StmtLayerTween,
       "layer:int, frames:int, fromx:number, fromy:number, tox:number, toy:number, [unused:number]",
       "Zooms a layer from one size to another in percent"},
      {TK_LAYER_MOVE, &CAdvScript::StmtLayerTween,
       "layer:int, ms:number, fromx:number, fromy:number, tox:number, toy:number, curve:int",
       "Moves a layer from one place to another over milliseconds"},
      {TK_LAYERMOVEPASS, &CAdvScript::StmtLayerPath, "layer:int, curve:int, [frames:int, x:number, y:number]...",
       "Moves a layer from where it is through points, each reached its frames after the one before"},
      {TK_LAYERLOOPMOVEPASS, &CAdvScript::StmtLayerPath, "layer:int, curve:int, [frames:int, x:number, y:number]...",
       "Moves a layer along points, over and over"},
      {TK_LAYERZOOMPASS, &CAdvScript::StmtLayerPath,
       "layer:int, curve:int, [frames:int, zoomx:number, zoomy:number]...", "Zooms a layer along points (percent)"},
      {TK_LAYERLOOPZOOMPASS, &CAdvScript::StmtLayerPath,
       "layer:int, curve:int, [frames:int, zoomx:number, zoomy:number]...",
       "Zooms a layer along points, over and over"},
      {TK_LAYERANGLEPASS, &CAdvScript::StmtLayerPath, "layer:int, curve:int, [frames:number, angle:number]...",
       "Turns a layer along points"},
      {TK_LAYERLOOPANGLEPASS, &CAdvScript::StmtLayerPath, "layer:int, curve:int, [frames:int, angle:number]...",
       "Turns a layer along points, over and over"},
      {TK_LAYERALPHAPASS, &CAdvScript::StmtLayerPath, "layer:int, curve:int, [frames:number, alpha:number]...",
       "Fades a layer along points (percent)"},
      {TK_LAYERLOOPALPHAPASS, &CAdvScript::StmtLayerPath, "layer:int, curve:int, [frames:number, alpha:number]...",
       "Fades a layer along points, over and over"},
      {TK_LAYERADDMOVEPASS, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYERCOLORPASS, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- Work blocks ----
      {TK_LAYER_LOAD, &CAdvScript::StmtLayerBlock, "layer:int, file:string",
       "Loads a part-built picture into a layer's work block (the layer made when missing)"},
      {TK_LAYER_LOAD_OVERLAP, &CAdvScript::StmtLayerBlock, "layer:int, file:string",
       "The same under a 60-frame cross-fade from the screen as it was"},
      {TK_LAYER_LOAD_PASTE, &CAdvScript::StmtLayerBlock, "layer:int, file:string, x:int, y:int",
       "Pastes a picture into a layer's work block"},
      {TK_LAYER_LOAD_PASTE_MUL, &CAdvScript::StmtLayerBlock, "layer:int, file:string, x:int, y:int",
       "Pastes a picture into a layer's work block (no token read after it)"},
      {TK_LAYER_LOAD_PARTS, &CAdvScript::StmtLayerBlock, "layer:int, part:int, file:string",
       "Loads one part of a layer's work block"},
      {TK_LAYER_FADEOUT, &CAdvScript::StmtLayerBlock, "layer:int",
       "Releases a work block's first part under a cross-fade"},
      {TK_LAYER_POSITION_SET, &CAdvScript::StmtLayerBlock, "layer:int, x:number, y:number",
       "Places a work block (scaled by 1.6)"},
      {TK_LAYER_REFERENCE_SET, &CAdvScript::StmtLayerBlock, "layer:int, reference:int",
       "Makes a work block follow another layer"},
      {TK_LAYER_LOCKMOUSE_SET, &CAdvScript::StmtLayerBlock, "layer:int, on:int",
       "Makes a work block follow the mouse (0: off)"},
      {TK_LAYER_ALLPASS_SPEED, &CAdvScript::StmtLayerBlock, "layer:int, speed:int",
       "Sets the speed of all a work block's paths in percent"},
      {TK_LAYER_MOVEPASS_PLAY, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, state:int",
       "Plays or stops a work block's move path"},
      {TK_LAYER_MOVEPASS_PUSH, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, next:int",
       "Queues a move path after another"},
      {TK_LAYER_MOVEPASS_ADD, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, ms:number, x:number, y:number",
       "Adds a point to a move path"},
      {TK_LAYER_MOVEPASS_TYPE, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, curve:int",
       "Sets a move path's curve"},
      {TK_LAYER_MOVEPASS_INIT, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int",
       "Empties a move path and stops it"},
      {TK_LAYER_MOVEPASS_CLEAR, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int",
       "Empties a move path (it keeps playing as it was set)"},
      {TK_LAYER_SCALEPASS_PLAY, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, state:int",
       "Plays or stops a work block's zoom path"},
      {TK_LAYER_SCALEPASS_PUSH, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, next:int",
       "Queues a zoom path after another"},
      {TK_LAYER_SCALEPASS_ADD, &CAdvScript::StmtLayerBlockPath,
       "layer:int, path:int, ms:number, zoomx:number, zoomy:number", "Adds a point to a zoom path"},
      {TK_LAYER_SCALEPASS_TYPE, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int, curve:int",
       "Sets a zoom path's curve"},
      {TK_LAYER_SCALEPASS_INIT, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int", "Empties a zoom path"},
      {TK_LAYER_SCALEPASS_CLEAR, &CAdvScript::StmtLayerBlockPath, "layer:int, path:int", "Empties a zoom path"},
      {TK_LAYER_ANIME_PLAY, &CAdvScript::StmtLayerBlockAnime, "layer:int, animation:int, mode:int",
       "Plays or stops a work block's frame animation"},
      {TK_LAYER_ANIME_PUSH, &CAdvScript::StmtLayerBlockAnime, "layer:int, animation:int, next:int",
       "Queues a frame animation after another"},
      {TK_LAYER_ANIME_ADD, &CAdvScript::StmtLayerBlockAnime, "layer:int, animation:int, ms:number, part:int",
       "Adds a frame to a frame animation"},
      {TK_LAYER_ANIME_INIT, &CAdvScript::StmtLayerBlockAnime, "layer:int, animation:int", "Empties a frame animation"},
      {TK_LAYER_ANIME_CLEAR, &CAdvScript::StmtLayerBlockAnime, "layer:int, animation:int", "Empties a frame animation"},
      {TK_LAYER_ANIME_LIPSYNC, &CAdvScript::StmtLayerBlockAnime, "layer:int, animation:int, on:int",
       "Makes a frame animation follow the voice"},
      {TK_LAYER_RELEASE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_DELETE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_SCALE_SET, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_DRAWMODE_SET, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ALPHAPASS_PLAY, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ALPHAPASS_PUSH, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ALPHAPASS_ADD, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ALPHAPASS_TYPE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ALPHAPASS_INIT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ALPHAPASS_CLEAR, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_COLORPASS_PLAY, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_COLORPASS_PUSH, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_COLORPASS_ADD, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_COLORPASS_TYPE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_COLORPASS_INIT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_COLORPASS_CLEAR, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANGLEPASS_ADD, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANGLEPASS_TYPE, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANGLEPASS_INIT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANGLEPASS_CLEAR, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_EFFECT, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_TRANSITION, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_MOVIE_LOAD, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_MOVIE_SPEED_SET, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANIME_MEPACHI, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANIME_KUCHIPAKU, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_ANIME_LOAD, &CAdvScript::StmtPassOver, "", "No effect"},
      {TK_LAYER_PARTS_LOAD, &CAdvScript::StmtPassOver, "", "No effect"},
      {4430, &CAdvScript::StmtPassOver, "", "No effect"},
      {4431, &CAdvScript::StmtPassOver, "", "No effect"},
      {4432, &CAdvScript::StmtPassOver, "", "No effect"},
      {4469, &CAdvScript::StmtPassOver, "", "No effect"},
  };
  // The table is static, so the span stays valid after the return.
  return kTable;
}

// Reads the whole statement into locals, then decides whether the layer stays, changes its file or
// is replaced, and last applies the optional values to whichever layer is in the slot. The
// optional groups nest: a zoom can be given only after a place, and an angle only after a zoom.
CAdvScript::Exit CAdvScript::StmtLayerLoad(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  const std::optional<std::string> name = a.String("file");
  if (!name) return Exit::Poll;
  const std::string& file = *name;
  // Flags record which groups were given, because 0 is a valid place or angle and cannot stand for
  // "left out".
  bool hasPlace = false, hasZoom = false, hasAngle = false;
  float x = 0, y = 0, zx = 0, zy = 0, angle = 0;
  if (a.More()) {
    x = a.Number("x");
    y = a.Number("y");
    hasPlace = true;
    if (a.More()) {
      zx = a.Number("zoomx");
      zy = a.Number("zoomy");
      hasZoom = true;
      if (a.More()) {
        angle = a.Number("angle");
        hasAngle = true;
      }
    }
  }
  // Checked only now so that the arguments of a refused command have been read and are not taken
  // for the next statement.
  if (!ValidLayer(*this, n)) return Exit::Poll;
  AdvLayer* layer = Layers[static_cast<size_t>(n)];
  // A skeleton already showing this file is left alone, so its animation is not restarted; a plain
  // picture of the same name is loaded again. Only the script's name is lowered here, so the match
  // relies on GetFileName giving lower case.
  const bool keep = layer && layer->GetFileName() == Lower(file) && layer->IsSkeleton();
  if (!keep) {
    // LAYERCHANGE swaps the file inside the existing layer object, which is how place and look
    // survive. On an empty slot there is nothing to change, and it creates a layer just as
    // LAYERLOAD does.
    if (layer && token == TK_LAYERCHANGE) {
      layer->Change(3, file);
      // Change replaces only the layer's own file, so the record gets the same treatment that
      // CreateLayer would give it. Otherwise a later restore would build the old picture.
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
  // Read again from the slot: the earlier pointer may belong to a layer that has just been
  // deleted, and creating the new one may have given null.
  layer = Layers[static_cast<size_t>(n)];
  if (!layer) return Exit::Poll;
  // Applies to a kept skeleton too, so LAYERLOAD makes visible again a layer that LAYERALPHA had
  // turned down. LAYERCHANGE leaves the opacity alone.
  if (token == TK_LAYERLOAD) layer->BaseAlpha = 1.0f;
  if (hasPlace) {
    layer->X = x;
    layer->Y = y;
  }
  if (hasZoom) {
    // Scripts give percentages and the layer holds factors: 150 becomes 1.5.
    layer->ZoomX = zx / 100.0f;
    layer->ZoomY = zy / 100.0f;
  }
  if (hasAngle) layer->Angle = angle;
  return Exit::Poll;
}

// Handles the commands that begin, end or classify a layer. After a release or fade-out the number
// is free for a new layer at once.
CAdvScript::Exit CAdvScript::StmtLayerLife(int32_t token) {
  // Handled before ScriptArgs is set up because this command has no arguments to read; it moves on
  // to the next token itself.
  if (token == TK_LAYERRELEASEALL) {
    for (int n = 0; n < kLayerCount; ++n) ReleaseLayer(n);
    return NextTokenExit();
  }
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  switch (token) {
    case TK_LAYERTYPE: {
      // Asked before reading, so that a missing type can be told from a type of 0. Without one the
      // layer keeps its type, and a value outside 0..2 is ignored without a message.
      const bool hasType = a.More();
      const int t = a.OptionalInt("type", 0);
      AdvLayer* layer = CheckedLayer(*this, n);
      if (layer && hasType && t >= 0 && t <= 2) layer->LayerType = t;
      break;
    }
    case TK_LAYERRELEASE:
      if (ValidLayer(*this, n)) ReleaseLayer(n);
      break;
    case TK_LAYERFADEIN: {
      const int frames = a.Int("frames");
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        // Lifts the fading layer slightly above its own number's default: 3005 becomes 3005.1,
        // still under 3006.
        layer->SetPriority(layer->Priority + 0.1f);
        const float f = static_cast<float>(frames);
        // When effects are shortened outside skip mode the fade takes a quarter of its time, so 40
        // frames become 10.
        layer->StartFadeIn(IsEffectShortcut() && !SkipMode ? f * 0.25f : f);
      }
      break;
    }
    default: {  // LAYERFADEOUT
      const int frames = a.Int("frames");
      if (!ValidLayer(*this, n)) break;
      AdvLayer* layer = Layers[static_cast<size_t>(n)];
      // A fade-out runs only when effects are on in full and it lasts at least 2 frames; with 0 or
      // 1, or while skipping, the layer is released at once.
      if (layer && !IsEffectShortcut() && !SkipMode && frames >= 2) {
        layer->SetPriority(layer->Priority + 0.1f);
        layer->StartFadeOut(frames);
        // The layer goes on fading without its slot. From here on, commands for this number no
        // longer reach it, a new picture can be loaded in its place while the old one is still
        // disappearing, and a save does not bring it back. Nothing here deletes it later, so
        // StartFadeOut has to see to its removal.
        Layers[static_cast<size_t>(n)] = nullptr;
        block_->LayerRecords[n].Used = 0;
      } else {
        ReleaseLayer(n);
      }
      break;
    }
  }
  return Exit::Poll;
}

// Sets single properties of an existing layer. The arguments are read before CheckedLayer is
// asked, so a command for an empty layer is passed over cleanly and has no effect.
CAdvScript::Exit CAdvScript::StmtLayerLook(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  switch (token) {
    case TK_LAYERPOSITION: {
      const float x = a.Number("x"), y = a.Number("y");
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        // Stopped first, since a move still running would go on and replace the place set here.
        layer->StopMove();
        layer->X = x;
        layer->Y = y;
      }
      break;
    }
    case TK_LAYERPRIORITY: {
      const float p = a.Number("priority");
      GetToken();
      // An infinite or NaN priority leaves the old one in force. NaN compares false with every
      // number, so it could not be put in a draw order.
      if (AdvLayer* layer = CheckedLayer(*this, n)) layer->SetPriority(std::isfinite(p) ? p : layer->Priority);
      break;
    }
    case TK_LAYERCENTER: {
      const int cx = a.Int("x"), cy = a.Int("y");
      a.SkipRest();
      if (AdvLayer* layer = CheckedLayer(*this, n)) layer->SetCenter(cx, cy);
      break;
    }
    case TK_LAYERMODE: {
      const int m = a.Int("mode");
      // The script's five modes are not the layer's own numbers: 0, 1 and 2 stay as they are,
      // while 3 becomes 6 and 4 becomes 7. A mode outside 0..4 changes nothing and shows no error.
      static constexpr int kModes[] = {0, 1, 2, 6, 7};
      AdvLayer* layer = CheckedLayer(*this, n);
      if (layer && m >= 0 && m <= 4) layer->BlendMode = kModes[m];
      break;
    }
    case TK_LAYERCOLOR: {
      const float r = a.Number("red"), g = a.Number("green"), b = a.Number("blue");
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        // 100 percent is the factor 1.0. Nothing is clamped here, so 150 passes on as 1.5.
        layer->ColorR = r / 100.0f;
        layer->ColorG = g / 100.0f;
        layer->ColorB = b / 100.0f;
      }
      break;
    }
    case TK_LAYERALPHA: {
      const float alpha = a.Number("alpha");
      if (AdvLayer* layer = CheckedLayer(*this, n)) layer->BaseAlpha = alpha / 100.0f;
      break;
    }
    case TK_LAYERPLAYSPEED: {
      const float speed = a.Number("speed");
      if (AdvLayer* layer = CheckedLayer(*this, n)) layer->SetPlaySpeed(speed / 100.0f);
      break;
    }
    case TK_LAYERMOTION: {
      const int m = a.Int("motion");
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        layer->Motion = m;
        // Without this the new motion would begin at the frame the old one had reached.
        layer->Frame = 0;
      }
      break;
    }
    case TK_LAYERSHAKE: {
      const int frames = a.Int("frames"), amplitude = a.Int("amplitude");
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        layer->ShakeFrames = frames;
        layer->ShakeAmplitude = amplitude;
      }
      break;
    }
    default: {  // LAYERCAMERAENABLE … LAYER3DDISABLE
      // The four switches differ only in their token, which decides both the field and the value;
      // further arguments are passed over.
      a.SkipRest();
      AdvLayer* layer = CheckedLayer(*this, n);
      if (!layer) break;
      if (token == TK_LAYERCAMERAENABLE || token == TK_LAYERCAMERADISABLE) {
        layer->CameraEnabled = token == TK_LAYERCAMERAENABLE ? 1 : 0;
      } else {
        layer->ThreeD = token == TK_LAYER3DENABLE ? 1 : 0;
      }
      break;
    }
  }
  return Exit::Poll;
}

// Covers the commands that change what a layer shows: its skin, animation, drawing effect and
// pasted pictures. Skin and animation names arrive in Shift-JIS and are converted to UTF-8 for the
// skeleton, while file names are passed on as written.
CAdvScript::Exit CAdvScript::StmtLayerPicture(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  switch (token) {
    case TK_LAYERSKIN: {
      const std::optional<std::string> skin = a.String("skin");
      if (!skin) break;
      AdvLayer* layer = CheckedLayer(*this, n);
      if (!layer) break;
      // The costume setting outranks the skin the script names: settings 1 to 3 pick a fixed skin,
      // and other values use the script's.
      const int costume = host_->Costume();
      const char* candidate = costume == 1   ? kSkinBare
                              : costume == 2 ? kSkinApron
                              : costume == 3 ? kSkinBondage
                                             : skin->c_str();
      std::string applied = SjisToUtf8String(candidate);
      bool ok = layer->SetSkin(applied);
      // A skeleton need not have every costume, so the choice falls back step by step. With
      // setting 2 the order is kSkinApron, then kSkinBare, then the script's own skin; with
      // setting 1 it goes straight from kSkinBare to the script's.
      if (!ok && (costume == 2 || costume == 3)) {
        applied = SjisToUtf8String(kSkinBare);
        ok = layer->SetSkin(applied);
      }
      if (!ok) {
        applied = SjisToUtf8String(*skin);
        ok = layer->SetSkin(applied);
      }
      // Remembers the skin that was really applied, not the one asked for, together with its file,
      // so that CreateLayer can put it on again. When no skin fits, the earlier entry stays.
      if (ok) LayerSkins[static_cast<size_t>(n)] = {applied, layer->GetFileName()};
      break;
    }
    case TK_LAYERANIMATION:
    case TK_LAYERADDANIMATION: {
      const std::optional<std::string> name = a.String("animation");
      if (!name) break;
      AdvLayer* layer = CheckedLayer(*this, n);
      if (!layer) break;
      if (token == TK_LAYERANIMATION) {
        layer->SetAnimation(SjisToUtf8String(*name), Repeat::Loop);
      } else {
        layer->AddAnimation(SjisToUtf8String(*name), Repeat::Loop, 0.0f);
      }
      break;
    }
    case TK_LAYEREFFECT: {
      const int kind = a.Int("kind");
      // Reading stops after 20 values, which bounds the list whatever the script holds.
      std::vector<float> values;
      while (a.More() && values.size() < 20) values.push_back(a.Number("value"));
      if (!ValidLayer(*this, n)) break;
      // A reference to the slot, so that a layer created below is entered in the table by the same
      // assignment.
      AdvLayer*& slot = Layers[static_cast<size_t>(n)];
      // An effect needs no picture, so an empty slot gets a layer without a file, whatever the
      // kind. Its record is marked as used, with the name cleared and the old values reset, and it
      // gets the same priority as a loaded layer of that number.
      if (!slot) {
        LayerRecord& r = block_->LayerRecords[n];
        r.Used = 1;
        r.FileName[0] = '\0';
        for (size_t offset : LayerRecord::kResetOffsets) SetLe32(&r, offset, 0);
        slot = presentation_ ? presentation_->CreateLayer("", {.Loop = true}) : nullptr;
        if (slot) slot->SetPriority(3000.0f + static_cast<float>(n));
      }
      // Other kinds leave the effect fields as they are. For kind 1 the first value becomes the
      // parameter with its fraction dropped, so 3.7 gives 3; without values it is 0.
      if (slot && kind == 1) {
        slot->EffectKind = 1;
        slot->EffectParam = values.empty() ? 0 : TruncateToInt(values[0]);
        slot->EffectFactor = 1.0f;
      }
      break;
    }
    default: {  // LAYERPASTE, LAYERHITPASTE
      const std::string file = a.String("file", kMsgFileNameMissing).value_or("");
      const int x = a.Int("x"), y = a.Int("y");
      const float v = a.Number("alpha");
      // Read although it has no use, so that its tokens are not left over for the next statement.
      a.Number("width");  // width: not used
      AdvLayer* layer = CheckedLayer(*this, n);
      if (!layer) break;
      if (token == TK_LAYERPASTE) {
        layer->PasteImage(x, y, v / 100.0f, file);
      } else {
        int32_t mx = 0, my = 0;
        host_->MousePosition(mx, my);
        // The hit test takes the mouse relative to the paste position: with x = 100 and the mouse
        // at 130 it asks about 30. The picture is pasted only when the skeleton is hit there at
        // the moment the command runs.
        if (layer->HitTestSkeleton(mx - x, my - y)) layer->PasteHitImage(x, y, file);
      }
      break;
    }
  }
  return Exit::Poll;
}

// Starts changes that run over time. LAYERMOVE, LAYERZOOM and LAYERANGLE go from the layer's
// present state to a target, while LAYER_SCALE and LAYER_MOVE also name the start.
CAdvScript::Exit CAdvScript::StmtLayerTween(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  switch (token) {
    case TK_LAYERMOVE:
    case TK_LAYERZOOM: {
      const bool zoom = token == TK_LAYERZOOM;
      const int frames = a.Int("frames");
      const float x = a.Number(zoom ? "zoomx" : "x"), y = a.Number(zoom ? "zoomy" : "y");
      // The curve may be left out and is then 2, the value LAYER_SCALE also uses for its fixed
      // curve.
      const int kind = a.OptionalInt("curve", 2);
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        if (token == TK_LAYERMOVE) {
          layer->MoveTo(frames, kind, x, y);
        } else {
          layer->ZoomTo(frames, kind, x / 100.0f, y / 100.0f);
        }
      }
      break;
    }
    case TK_LAYERANGLE: {
      const int frames = a.Int("frames");
      const float angle = a.Number("angle");
      const int kind = a.OptionalInt("curve", 2);
      if (AdvLayer* layer = CheckedLayer(*this, n)) layer->RotateTo(frames, kind, angle);
      break;
    }
    case TK_LAYER_SCALE: {
      const int frames = a.Int("frames");
      const float zx0 = a.Number("fromx"), zy0 = a.Number("fromy"), zx1 = a.Number("tox"), zy1 = a.Number("toy");
      a.OptionalNumber("unused", 0);  // not used
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        // The first call, over 0 frames, puts the layer at the starting size; the second then runs
        // from there. From 50 to 200 percent the zoom goes from 0.5 to 2.0. In the other order the
        // target would be overridden.
        layer->ZoomTo(0, 2, zx0 / 100.0f, zy0 / 100.0f);
        layer->ZoomTo(frames, 2, zx1 / 100.0f, zy1 / 100.0f);
      }
      break;
    }
    default: {  // LAYER_MOVE
      const float ms = a.Number("ms");
      const float x0 = a.Number("fromx"), y0 = a.Number("fromy"), x1 = a.Number("tox"), y1 = a.Number("toy");
      const int kind = a.Int("curve");
      if (AdvLayer* layer = CheckedLayer(*this, n)) {
        // The move is built as a path of two points on channel 0, the channel LAYERMOVEPASS uses,
        // so it replaces such a path. Old points are cleared first, or the new ones would be added
        // after them.
        layer->ClearPathPoints(0);
        layer->AddPathPoint(0, 0, x0, y0);
        // Time is given in milliseconds here and counted at 15 per frame: 600 ms make 40 frames.
        layer->AddPathPoint(0, ms / 15.0f, x1, y1);
        layer->BuildPath(0, kind, Repeat::Once);
      }
      break;
    }
  }
  return Exit::Poll;
}

// One routine serves the eight path commands. The first switch turns the token into settings
// (channel, values per point, time rounding, divisor and repeat), and the rest works from those
// alone.
CAdvScript::Exit CAdvScript::StmtLayerPath(int32_t token) {
  // These defaults describe LAYERMOVEPASS, which has no case of its own and reaches the default
  // branch. The channels are 0 move, 1 zoom, 2 angle and 3 alpha.
  int channel = 0, values = 2;
  Repeat repeat = Repeat::Once;
  // When set, the frame counts lose their fraction, so 10.5 becomes 10. LAYERANGLEPASS and the two
  // alpha commands clear it and keep the fraction; LAYERLOOPANGLEPASS does not.
  bool wholeTimes = true;
  float divisor = 1.0f;  // zoom and alpha values are percentages
  switch (token) {
    case TK_LAYERLOOPMOVEPASS: repeat = Repeat::Loop; break;
    // Sets only the repeat, then falls through to share the channel and divisor of LAYERZOOMPASS.
    case TK_LAYERLOOPZOOMPASS: repeat = Repeat::Loop; [[fallthrough]];
    case TK_LAYERZOOMPASS:
      channel = 1;
      divisor = 100.0f;
      break;
    case TK_LAYERANGLEPASS: channel = 2, values = 1, wholeTimes = false; break;
    case TK_LAYERLOOPANGLEPASS: channel = 2, values = 1, repeat = Repeat::Loop; break;
    case TK_LAYERALPHAPASS: channel = 3, values = 1, wholeTimes = false, divisor = 100.0f; break;
    case TK_LAYERLOOPALPHAPASS:
      channel = 3, values = 1, wholeTimes = false, divisor = 100.0f, repeat = Repeat::Loop;
      break;
    default: break;
  }
  static constexpr const char* kValueNames[][2] = {{"x", "y"}, {"zoomx", "zoomy"}, {"angle", ""}, {"alpha", ""}};
  // The channel doubles as the index into kValueNames, so a new channel needs a row there. The
  // empty second names are never asked for, because those channels have one value per point.
  const char* const* names = kValueNames[channel];
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  const int kind = a.Int("curve");
  struct Point {
    float t, a, b;
  };
  // The points are collected first, so a layer's present path stays untouched until the statement
  // has been read and its number accepted.
  std::vector<Point> points;
  while (a.More()) {
    Point p{};
    p.t = a.Number("frames");
    if (wholeTimes) p.t = static_cast<float>(TruncateToInt(p.t));
    p.a = a.Number(names[0]) / divisor;
    // For angle and alpha this is skipped and b keeps the 0 from the initialisation, since
    // AddPathPoint takes two values in either case.
    if (values == 2) p.b = a.Number(names[1]) / divisor;
    points.push_back(p);
  }
  if (AdvLayer* layer = CheckedLayer(*this, n)) {
    layer->ClearPathPoints(channel);
    // The script lists only the points to be reached, so the starting point at time 0 has to be
    // added ahead of them.
    layer->AddPathPoint(channel, 0, 0, 0);
    for (const Point& p : points) layer->AddPathPoint(channel, p.t, p.a, p.b);
    // Comes last because the curve is built from the points added so far.
    layer->BuildPath(channel, kind, repeat);
  }
  return Exit::Poll;
}

// Commands on a layer's work block as a whole. They demand a ',' between arguments, unlike the
// numbered-layer commands. Except for the two load commands at the top, which make a missing
// layer, they do nothing when there is no block.
CAdvScript::Exit CAdvScript::StmtLayerBlock(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Required);
  const int n = a.Int("layer");
  AdvLayerBlock* block = nullptr;
  switch (token) {
    case TK_LAYER_LOAD:
    case TK_LAYER_LOAD_OVERLAP: {
      const std::string file = a.Text("file", kMsgFileNameMissing);
      if (!ValidLayer(*this, n)) break;
      // The new picture comes in under a 60-frame cross-fade from the
      // screen as last drawn.
      if (token == TK_LAYER_LOAD_OVERLAP) StartLayerCrossFade();
      AdvLayer*& slot = Layers[static_cast<size_t>(n)];
      // A layer made here has no file of its own and serves to hold the work block, with the usual
      // priority for its number. An existing layer is kept and only its work block is loaded.
      if (!slot && presentation_) {
        slot = presentation_->CreateLayer("", {});
        if (slot) slot->SetPriority(3000.0f + static_cast<float>(n));
      }
      if (!slot) break;
      slot->CreateSub(file);
      // Makes the result visible even when the layer had been turned down before, as LAYERLOAD
      // does.
      slot->BaseAlpha = 1.0f;
      break;
    }
    case TK_LAYER_LOAD_PASTE:
    case TK_LAYER_LOAD_PASTE_MUL: {
      const std::string file = a.Text("file", kMsgFileNameMissing);
      const int x = a.Int("x"), y = a.Int("y");
      if (token == TK_LAYER_LOAD_PASTE) GetToken();
      if ((block = CheckedBlock(*this, n))) block->PasteImage(x, y, file);
      break;
    }
    case TK_LAYER_LOAD_PARTS: {
      const int part = a.Int("part");
      const std::string file = a.Text("file", kMsgFileNameMissing);
      if ((block = CheckedBlock(*this, n))) block->LoadPart(part, file);
      break;
    }
    case TK_LAYER_FADEOUT:
      // The block is looked up before the cross-fade starts, so a refused number or an empty layer
      // starts no fade. The part is released after that, while the fade can still begin from the
      // screen that shows it.
      if ((block = CheckedBlock(*this, n))) {
        StartLayerCrossFade();
        block->ReleasePart(0);
      }
      break;
    case TK_LAYER_POSITION_SET: {
      const float x = a.Number("x"), y = a.Number("y");
      GetToken();
      // Script coordinates are multiplied by 1.6, so (100, 50) becomes (160, 80).
      // LAYER_MOVEPASS_ADD uses the same factor; change both together, or places and path points
      // no longer agree.
      if ((block = CheckedBlock(*this, n))) block->SetPosition(x * 1.6f, y * 1.6f);
      break;
    }
    default: {  // LAYER_REFERENCE_SET, LAYER_LOCKMOUSE_SET, LAYER_ALLPASS_SPEED
      // The three commands share one way of reading and differ in the argument name and in the
      // field written below, where exactly one of the conditions holds.
      const int v = a.Int(token == TK_LAYER_REFERENCE_SET   ? "reference"
                          : token == TK_LAYER_LOCKMOUSE_SET ? "on"
                                                            : "speed");
      GetToken();
      if (!(block = CheckedBlock(*this, n))) break;
      if (token == TK_LAYER_REFERENCE_SET) block->ReferenceLayer = v;
      if (token == TK_LAYER_LOCKMOUSE_SET) block->FollowMouse = v != 0;
      // Percent to factor: 50 gives 0.5, half speed. The conversion to double comes before the
      // division, which in integers would drop the fraction.
      if (token == TK_LAYER_ALLPASS_SPEED) block->SpeedFactor = static_cast<double>(v) / 100.0;
      break;
    }
  }
  return Exit::Poll;
}

// Move and zoom paths of a work block share this code; the family chosen from the token says which
// set the path index k refers to.
CAdvScript::Exit CAdvScript::StmtLayerBlockPath(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Required);
  const int n = a.Int("layer");
  const int k = a.Int("path");
  // A token missing from this list counts as a zoom command, so a new move command has to be added
  // here as well as to the switch.
  const bool move = token == TK_LAYER_MOVEPASS_PLAY || token == TK_LAYER_MOVEPASS_PUSH ||
                    token == TK_LAYER_MOVEPASS_TYPE || token == TK_LAYER_MOVEPASS_ADD ||
                    token == TK_LAYER_MOVEPASS_INIT || token == TK_LAYER_MOVEPASS_CLEAR;
  const int family = move ? kFamilyMove : kFamilyScale;
  switch (token) {
    case TK_LAYER_MOVEPASS_ADD:
    case TK_LAYER_SCALEPASS_ADD: {
      const float ms = a.Number("ms"), x = a.Number(move ? "x" : "zoomx"), y = a.Number(move ? "y" : "zoomy");
      GetToken();
      AdvLayerBlock* block = nullptr;
      // The tests run in this order so that at most one error box appears: CheckedBlock checks the
      // number again, but by then it has passed. A bad path index is reported even when the layer
      // does not exist.
      if (!ValidLayer(*this, n) || !ValidIndex(*this, k, kMsgPathNumberRange) || !(block = CheckedBlock(*this, n)))
        break;
      if (move) {
        // Time becomes frames at 15 ms each and the place is scaled as in LAYER_POSITION_SET: 300
        // ms at x = 100 is stored as frame time 20 at 160. Zoom values below are passed on as
        // written.
        block->AddPathPoint(kFamilyMove, k, ms / 15.0f, x * 1.6f, y * 1.6f);
      } else {
        block->AddPathPoint(kFamilyScale, k, ms / 15.0f, x, y);
      }
      break;
    }
    case TK_LAYER_MOVEPASS_INIT:
    case TK_LAYER_MOVEPASS_CLEAR:
    case TK_LAYER_SCALEPASS_INIT:
    case TK_LAYER_SCALEPASS_CLEAR:
      // The last argument is true for LAYER_MOVEPASS_INIT alone, which also stops the path. The
      // other three only empty it, so for zoom paths INIT and CLEAR do the same.
      if (ValidLayer(*this, n) && ValidIndex(*this, k, kMsgPathNumberRange))
        if (AdvLayerBlock* block = CheckedBlock(*this, n)) block->ClearPath(family, k, token == TK_LAYER_MOVEPASS_INIT);
      GetToken();
      break;
    default: {  // PLAY, PUSH, TYPE
      const bool play = token == TK_LAYER_MOVEPASS_PLAY || token == TK_LAYER_SCALEPASS_PLAY;
      const bool push = token == TK_LAYER_MOVEPASS_PUSH || token == TK_LAYER_SCALEPASS_PUSH;
      // All three kinds take a single integer; only the name it is asked for under depends on the
      // command.
      const int v = a.Int(play ? "state" : push ? "next" : "curve");
      GetToken();
      AdvLayerBlock* block = nullptr;
      if (!ValidLayer(*this, n) || !ValidIndex(*this, k, kMsgPathNumberRange) || !(block = CheckedBlock(*this, n)))
        break;
      // The three conditions exclude one another, so one command makes one call on the block.
      if (token == TK_LAYER_MOVEPASS_PLAY || token == TK_LAYER_SCALEPASS_PLAY) block->SetPathState(family, k, v);
      if (token == TK_LAYER_MOVEPASS_PUSH || token == TK_LAYER_SCALEPASS_PUSH) block->PushPath(family, k, v);
      if (token == TK_LAYER_MOVEPASS_TYPE || token == TK_LAYER_SCALEPASS_TYPE)
        block->SetPathInterpolation(family, k, v);
      break;
    }
  }
  return Exit::Poll;
}

// Frame animations of a work block. Reading and checking are common to the six commands, and the
// block is touched only in the switch at the end.
CAdvScript::Exit CAdvScript::StmtLayerBlockAnime(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Required);
  const int n = a.Int("layer");
  const int k = a.Int("animation");
  float ms = 0;
  int v = 0;
  // The number of arguments read has to match the command table: two more for ADD, none for INIT
  // and CLEAR, one for the others. Reading too few or too many would put the next statement out of
  // step.
  if (token == TK_LAYER_ANIME_ADD) {
    ms = a.Number("ms");
    v = a.Int("part");
  } else if (token != TK_LAYER_ANIME_INIT && token != TK_LAYER_ANIME_CLEAR) {
    v = a.Int(token == TK_LAYER_ANIME_PLAY ? "mode" : token == TK_LAYER_ANIME_PUSH ? "next" : "on");
  }
  GetToken();
  AdvLayerBlock* block = nullptr;
  // Same order of tests as for the paths, with the animation message: number, index, then whether
  // there is a block at all.
  if (!ValidLayer(*this, n) || !ValidIndex(*this, k, kMsgAnimationNumberRange) || !(block = CheckedBlock(*this, n)))
    return Exit::Poll;
  switch (token) {
    case TK_LAYER_ANIME_PLAY: block->SetAnimationMode(k, v); break;
    case TK_LAYER_ANIME_PUSH: block->PushAnimation(k, v); break;
    case TK_LAYER_ANIME_LIPSYNC: block->SetLipSync(k, v != 0); break;
    // The part comes before the time here, the reverse of the script's order. The time is turned
    // into frames, so 150 ms make 10.
    case TK_LAYER_ANIME_ADD: block->AddAnimationFrame(k, v, ms / 15.0f); break;
    // INIT and CLEAR both end here and do the same.
    default: block->ClearAnimation(k); break;
  }
  return Exit::Poll;
}
