// The script's picture commands: CG and BG pictures that replace the
// previous one with a fade and a wait (CG, CGFAST, BG, BGFAST, their
// SETCG…/SETBG… settings and the shared picture wait), characters placed
// side by side across the screen (CHARA, CHARAOFF and the texts of a
// character's record that build its file paths), the face and the parts of
// the message window (FACE, FACELOAD, FACEANIMATION, FACEADDANIMATION,
// FACESKIN, WINDOWPARTSLOAD), the additive effect picture (EFFECT,
// SETEFFECTLAYER), and the screen filters (SCREENFILTERMONO …
// SCREENFILTERREMOVE).
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/path_util.h"
#include "lib/movie/movie.h"
#include "media_objects/surface.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/script_args.h"
#include "script/script_messages.h"

namespace {

// レイヤ総数を超えています
constexpr char kMsgTooManyLayers[] =
    "\x83\x8c\x83\x43\x83\x84\x91\x8d\x90\x94\x82\xf0\x92\xb4\x82\xa6\x82\xc4\x82\xa2\x82\xdc\x82\xb7";

// FACE命令にファイル名の指定がありません
constexpr char kMsgFaceFileMissing[] =
    "FACE\x96\xbd\x97\xdf\x82\xc9\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x82\xcc\x8e\x77\x92\xe8\x82\xaa"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1";
// 裸, 裸エプロン, ボンデージ: the skins of the costume choice.
constexpr char kPictureSkinBare[] = "\x97\x87";
// The skin names are Shift-JIS bytes, like the names from the script, so StmtFace can send either
// kind through the same conversion to UTF-8.
constexpr char kPictureSkinApron[] = "\x97\x87\x83\x47\x83\x76\x83\x8d\x83\x93";
constexpr char kPictureSkinBondage[] = "\x83\x7b\x83\x93\x83\x66\x81\x5b\x83\x57";

// Frames of the effect picture's fades.
constexpr float kEffectFadeFrames = 60.0f;
// The effect picture is drawn additively.
constexpr int32_t kAdditiveBlend = 1;

// Percentages of the script become 0..1 values.
float Percent(float value) { return value / 100.0f; }

}  // namespace

// The TK_RESUME_ rows are waits, not words an author writes: StmtPicture and StmtMovie put such a
// token into CurrentToken, and its row then leads to the handler that does the waiting. Both CG
// and BG share one wait handler.
std::span<const CAdvScript::Command> CAdvScript::PictureCommands() {
  static constexpr Command kTable[] = {
      // ---- CG and BG ----
      {TK_CG, &CAdvScript::StmtPicture, "file:string, [x:number, y:number, [zoomx:number, zoomy:number]]",
       "Shows a picture on the CG layer over the old one and waits the CG wait"},
      {TK_CGFAST, &CAdvScript::StmtPicture, "file:string, [x:number, y:number, [zoomx:number, zoomy:number]]",
       "The same without the wait"},
      {TK_SETCGEFFECTTIME, &CAdvScript::StmtPicture, "frames:int", "Sets how long CG's old picture fades"},
      {TK_SETCGWAITTIME, &CAdvScript::StmtPicture, "frames:int", "Sets how long CG waits"},
      {TK_SETCGLAYER, &CAdvScript::StmtPicture, "layer:int", "Sets the layer CG and MOVIE use"},
      {TK_BG, &CAdvScript::StmtPicture, "file:string, [x:number, y:number, [zoomx:number, zoomy:number]]",
       "Shows a background on the BG layer over the old one and waits the BG wait"},
      {TK_BGFAST, &CAdvScript::StmtPicture, "file:string, [x:number, y:number, [zoomx:number, zoomy:number]]",
       "The same without the wait"},
      {TK_SETBGEFFECTTIME, &CAdvScript::StmtPicture, "frames:int", "Sets how long BG's old picture fades"},
      {TK_SETBGWAITTIME, &CAdvScript::StmtPicture, "frames:int", "Sets how long BG waits"},
      {TK_SETBGLAYER, &CAdvScript::StmtPicture, "layer:int", "Sets the layer BG uses"},
      {TK_RESUME_CG, &CAdvScript::StmtPictureWait, "", "(wait of CG)"},
      {TK_RESUME_BG, &CAdvScript::StmtPictureWait, "", "(wait of BG)"},
      {TK_MOVIE, &CAdvScript::StmtMovie, "file:string, [x:number, y:number, [zoomx:number, zoomy:number]]",
       "Plays a movie on the CG layer and waits while it plays (a click ends it)"},
      {TK_RESUME_MOVIE, &CAdvScript::StmtMovieWait, "", "(wait of MOVIE)"},
      // ---- Characters ----
      {TK_CHARA, &CAdvScript::StmtChara,
       "slot:int, file:string, [x:number, y:number, [zoomx:number, zoomy:number, [angle:number]]]",
       "Shows a character; the characters stand side by side (an empty name takes one away)"},
      {TK_CHARAOFF, &CAdvScript::StmtCharaOff, "", "Takes every character away"},
      {TK_CHARA_FOLDER, &CAdvScript::StmtCharaText, "slot:int, folder:string",
       "Sets the first folder of a character's pictures"},
      {TK_CHARA_NAME, &CAdvScript::StmtCharaText, "slot:int, name:string",
       "Sets the second folder of a character's pictures"},
      {TK_CHARA_SIZE, &CAdvScript::StmtCharaText, "slot:int, size:string, x:int, y:int",
       "Sets the third folder and the offset of a character's pictures"},
      {TK_CHARA_CLOTHES, &CAdvScript::StmtCharaText, "slot:int, clothes:string",
       "Sets the fourth folder of a character's pictures"},
      // ---- Faces and window parts ----
      {TK_FACE, &CAdvScript::StmtFace, "file:string, [x:int, y:int, [zoomx:number, zoomy:number]]",
       "Shows a face in the message window (an empty name removes it)"},
      {TK_FACELOAD, &CAdvScript::StmtFace, "file:string, [x:int, y:int, [zoomx:number, zoomy:number]]",
       "The same as FACE"},
      {TK_FACEANIMATION, &CAdvScript::StmtFace, "animation:string", "Plays an animation of the face, looped"},
      {TK_FACEADDANIMATION, &CAdvScript::StmtFace, "animation:string", "Queues an animation of the face"},
      {TK_FACESKIN, &CAdvScript::StmtFace, "skin:string", "Dresses the face in a skin (the costume setting first)"},
      {TK_WINDOWPARTSLOAD, &CAdvScript::StmtFace, "file:string, [x:int, y:int]",
       "Loads the message window's parts picture"},
      // ---- Effect picture ----
      {TK_EFFECT, &CAdvScript::StmtEffect, "file:string, [x:number, y:number, [zoomx:number, zoomy:number]]",
       "Shows an additive effect picture over the scene (an empty name removes it)"},
      {TK_SETEFFECTLAYER, &CAdvScript::StmtEffect, "layer:int", "Sets the layer EFFECT uses"},
      {4322, &CAdvScript::StmtPassOver, "", "No effect"},
      // ---- Screen filters ----
      {TK_SCREENFILTERMONO, &CAdvScript::StmtScreenFilter, "layer:int, cb:number, cr:number, [alpha:number=100]",
       "Turns what lies below a layer to one colour (its blue and red difference in percent; 0, 0: grey)"},
      {TK_SCREENFILTERGAUSS, &CAdvScript::StmtScreenFilter, "layer:int, radius:int, [alpha:number=100]",
       "Blurs what lies below a layer"},
      {TK_SCREENFILTERGAUSSFAST, &CAdvScript::StmtScreenFilter, "layer:int, radius:int, [alpha:number=100]",
       "Blurs what lies below a layer, faster"},
      {TK_SCREENFILTERHSB, &CAdvScript::StmtScreenFilter,
       "layer:int, red:number, green:number, blue:number, saturation:number, brightness:number, [alpha:number=100]",
       "Gives what lies below a layer the hue of a colour, a saturation and a brightness (percent)"},
      {TK_SCREENFILTERRGB, &CAdvScript::StmtScreenFilter,
       "layer:int, red:number, green:number, blue:number, saturation:number, brightness:number, [alpha:number=100]",
       "The same as SCREENFILTERHSB"},
      {TK_SCREENFILTERMOTIONBLUR, &CAdvScript::StmtScreenFilter, "layer:int, copies:int, strength:number",
       "Blurs the screen's motion"},
      {TK_SCREENFILTERREMOVE, &CAdvScript::StmtScreenFilter, "", "Removes every screen filter"},
  };
  return kTable;
}

// ---------------------------------------------------------------------------
// CG and BG

void CAdvScript::ReadPicturePlace(ScriptArgs& a, AdvLayer* layer) {
  // Without further arguments the layer keeps the place and zoom it was created with. Otherwise x
  // and y come as a pair, and the zoom as a second pair that may be left out.
  if (!a.More()) return;
  const float x = a.Number("x");
  const float y = a.Number("y");
  float zx = 100.0f, zy = 100.0f;
  bool zoom = false;
  if (a.More()) {
    zx = a.Number("zoomx");
    zy = a.Number("zoomy");
    zoom = true;
  }
  // This test comes after the reading, so a statement that made no picture still consumes its
  // arguments.
  if (!layer) return;
  layer->X = x;
  layer->Y = y;
  // The zoom is written only when it was given; 150 in the script becomes 1.5.
  if (zoom) {
    layer->ZoomX = zx / 100.0f;
    layer->ZoomY = zy / 100.0f;
  }
}

// The six SET commands just store a number in the game state block, for the next CG or BG to use.
// The picture commands swap the layer's picture and then hand over to StmtPictureWait by replacing
// the current token.
CAdvScript::Exit CAdvScript::StmtPicture(int32_t token) {
  GameStateBlock& b = *block_;
  switch (token) {
    case TK_SETCGEFFECTTIME:
      b.CgEffectFrames = ScriptArgs(*this, ArgSeparator::Skipped).Int("frames");
      return Exit::Poll;
    case TK_SETCGWAITTIME: b.CgWaitFrames = ScriptArgs(*this, ArgSeparator::Skipped).Int("frames"); return Exit::Poll;
    case TK_SETCGLAYER: b.CgLayerSetting = ScriptArgs(*this, ArgSeparator::Skipped).Int("layer"); return Exit::Poll;
    case TK_SETBGEFFECTTIME:
      b.BgEffectFrames = ScriptArgs(*this, ArgSeparator::Skipped).Int("frames");
      return Exit::Poll;
    case TK_SETBGWAITTIME: b.BgWaitFrames = ScriptArgs(*this, ArgSeparator::Skipped).Int("frames"); return Exit::Poll;
    case TK_SETBGLAYER: b.BgLayerSetting = ScriptArgs(*this, ArgSeparator::Skipped).Int("layer"); return Exit::Poll;
    default: break;
  }
  const bool cg = token == TK_CG || token == TK_CGFAST;
  const bool fast = token == TK_CGFAST || token == TK_BGFAST;
  const int layer = cg ? b.CgLayerSetting : b.BgLayerSetting;
  const int effect = cg ? b.CgEffectFrames : b.BgEffectFrames;
  const bool close = cg ? CgCloseWindow : BgCloseWindow;
  // Of the four picture commands CG alone sets this back to 0; StmtChara sets it to 1.
  if (token == TK_CG) DaDor::Movie_SetRightHalfAlpha(0);
  // The fast forms still pass through StmtPictureWait and rely on the count that stands there. A
  // finished picture wait leaves 1, which the next call counts down to 0 and passes without
  // waiting.
  if (!fast) WaitFrames = cg ? b.CgWaitFrames : b.BgWaitFrames;
  (cg ? CgLayer : BgLayer) = layer;
  if (close) CloseMessageWindow();
  ScriptArgs a(*this, ArgSeparator::Skipped);
  // Without a file name no layer changes, but the wait below still follows.
  if (const std::optional<std::string> picture = a.String("file")) {
    const std::string& file = *picture;
    // A layer number the settings put outside the table changes no picture.
    const bool valid = layer >= 0 && layer < kLayerCount;
    if (valid) {
      AdvLayer*& slot = Layers[static_cast<size_t>(layer)];
      // During an instant skip, with the screen fade at -1 or with an effect mode under 2, the old
      // picture is deleted without a fade. The count of 1 makes the wait end on its first call.
      if (IsInstantSkip() || host_->ScreenFadeValue() == -1.0f || host_->EffectMode() < 2) {
        if (slot) DeleteTask(slot);
        slot = nullptr;
        WaitFrames = 1;
      }
      if (AdvLayer* old = slot) {
        // The old picture fades out just in front of the new one and
        // deletes itself at the end of its fade.
        old->SetPriority(old->Priority + 0.1f);
        old->StartFadeOut(effect);
        // The slot lets go of the old picture before CreateLayer fills it, so the fading layer and
        // the new one exist side by side and the table names just the new one.
        slot = nullptr;
      }
      CreateLayer(layer, file);
    }
    // The slot is read again here because CreateLayer has put the new layer into it; it may also
    // be empty, which ReadPicturePlace accepts.
    ReadPicturePlace(a, valid ? Layers[static_cast<size_t>(layer)] : nullptr);
  }
  // The token after the arguments is kept aside and the wait's token takes its place.
  // StmtPictureWait puts it back, so it must be saved before CurrentToken is overwritten.
  ResumeToken = CurrentToken;
  CurrentToken = cg ? TK_RESUME_CG : TK_RESUME_BG;
  return Exit::Continue;
}

// Counts down before it tests, so a count of n returns Wait n - 1 times. From 3 the calls leave 2
// and 1 and wait, and the third reaches 0 and goes on. An instant skip ends the wait at the next
// call, whatever the count.
CAdvScript::Exit CAdvScript::StmtPictureWait(int32_t /*token*/) {
  WaitFrames -= 1;
  if (IsInstantSkip() || WaitFrames < 1) {
    // Leaves 1 behind, not 0 or less, as the starting count for a fast picture command that sets
    // none.
    WaitFrames = 1;
    CurrentToken = ResumeToken;
    return Exit::Continue;
  }
  return Exit::Wait;
}

// ---------------------------------------------------------------------------
// Characters

void CAdvScript::ArrangeCharacters(AdvLayer* current) {
  // PlaceMode 1 marks a layer as a character. Characters are counted over the whole table and
  // stand from left to right in the order of their layers, not in the order they came.
  int count = 0;
  for (AdvLayer* layer : Layers) count += layer && layer->PlaceMode == 1;
  if (count == 0) return;
  // Dividing by one more than the count leaves a margin at both sides. On a screen 1280 wide,
  // three characters stand at 320, 640 and 960; the division drops fractions, so two stand at 426
  // and 852.
  const int spacing = GameScreenWidth() / (count + 1);
  const bool instant = IsInstantSkip();
  const int frames = IsEffectShortcut() || IsSkipHeld() ? 1 : block_->CharaSlideFrames;
  int k = 0;
  for (AdvLayer* layer : Layers) {
    if (!layer || layer->PlaceMode != 1) continue;
    ++k;
    const float oldX = layer->X;
    // X takes its final value at once, and the slide makes up the difference for the eye. When a
    // second character joins one at 640, X becomes 426, the shift is 214, and the slide brings
    // that shift down to 0.
    layer->X = static_cast<float>(k * spacing);
    // The character just placed has no earlier position worth sliding from, and during an instant
    // skip no one slides; X has been set for them all the same.
    if (layer == current || instant) continue;
    layer->ShiftSlide(oldX - layer->X, 0.0f);
    layer->StartSlide(frames, 0.0f, 0.0f);
  }
}

// Parses its arguments token by token: EvalExpression leaves CurrentToken on the token after the
// expression, which is why a ',' can be tested right after it. An empty file name takes the
// character away; any other name shows or changes it. In both cases the characters are then spread
// again.
CAdvScript::Exit CAdvScript::StmtChara(int32_t /*token*/) {
  DaDor::Movie_SetRightHalfAlpha(1);
  WaitFrames = 60;
  GetToken();
  TellArgumentRead("slot", ArgKind::Int);
  const int n = TruncateToInt(EvalExpression());
  // Two indexes are in play: n picks the character's record, slotNumber the layer. With a base of
  // 5, character 2 uses record 2 and layer 7.
  const int slotNumber = n + CharaLayerBase;
  // Negative numbers are refused as well as those past the table: either
  // would name a slot and record that do not exist.
  if (n < 0 || slotNumber < 0 || slotNumber >= kLayerCount) {
    ReportError(kMsgTooManyLayers);
    return Exit::Poll;
  }
  // A missing comma is reported, but the statement reads on. Something other than a string in the
  // file's place ends it before any layer changes.
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  TellArgumentRead("file", ArgKind::String);
  if (CurrentToken != TK_STRING) return Exit::Poll;
  const std::string file = TokenText;
  AdvLayer*& slot = Layers[static_cast<size_t>(slotNumber)];
  AdvLayer* current = nullptr;
  const bool quick = IsEffectShortcut() || IsSkipHeld();
  if (!file.empty()) {
    const CharaRecord& record = block_->CharaRecords[n];
    // The path is made of the record's four texts in order, each followed by a backslash, and then
    // the file. Empty texts add nothing: "a", "", "c", "d" with the file "f" give a\c\d\f as the
    // path.
    std::string path;
    for (const auto& text : record.Texts) {
      const size_t length = TextFieldLength(text, sizeof text);
      if (length) path.append(text, length).append("\\");
    }
    path += file;
    // Lower case is needed before the comparison below, so that a different spelling of the same
    // path does not count as another picture.
    ToLowerSjis(path);
    if (slot) {
      // A skeleton that already shows this file is left running and not started again. Anything
      // else is changed inside the same layer, which therefore does not fade in anew.
      if (!(slot->IsSkeleton() && slot->GetFileName() == path)) slot->Change(3, path);
    } else {
      CreateLayer(slotNumber, path);
      if (slot) {
        // Without this mark ArrangeCharacters and CHARAOFF would pass the new layer over.
        slot->PlaceMode = 1;
        if (!quick) slot->StartFadeIn(block_->CharaFadeFrames);
      }
    }
    current = slot;
    float x = 0, y = 0;
    GetToken();
    // The options are nested: a zoom can follow only x and y, and an angle only a zoom. The token
    // between the two values of a pair is stepped over without a check.
    bool offset = false, zoom = false, angle = false;
    float zx = 100, zy = 100, a = 0;
    if (CurrentToken == ',') {
      offset = true;
      GetToken();
      TellArgumentRead("x", ArgKind::Number);
      x = EvalExpression();
      GetToken();
      TellArgumentRead("y", ArgKind::Number);
      y = EvalExpression();
      if (CurrentToken == ',') {
        zoom = true;
        GetToken();
        TellArgumentRead("zoomx", ArgKind::Number);
        zx = EvalExpression();
        GetToken();
        TellArgumentRead("zoomy", ArgKind::Number);
        zy = EvalExpression();
        if (CurrentToken == ',') {
          angle = true;
          GetToken();
          TellArgumentRead("angle", ArgKind::Number);
          a = EvalExpression();
        }
      }
    }
    if (current) {
      // The script's x and y are offsets from the place ArrangeCharacters gives, added to those of
      // CHARA_SIZE: a record offset of -20 and an x of 50 make 30. Left out, they count as 0, so
      // an earlier offset is dropped, whereas zoom and angle keep their earlier values.
      current->OffsetX = static_cast<float>(record.Size1) + (offset ? x : 0.0f);
      current->OffsetY = static_cast<float>(record.Size2) + (offset ? y : 0.0f);
      if (zoom) {
        current->ZoomX = zx / 100.0f;
        current->ZoomY = zy / 100.0f;
      }
      if (angle) current->Angle = a;
    }
  } else {
    // The leaving character fades out on its own or, when effects are cut short, is deleted at
    // once. Either way its slot is emptied, so it is not counted when the others close up.
    if (AdvLayer* old = slot) {
      if (quick) {
        DeleteTask(old);
      } else {
        old->StartFadeOut(static_cast<int>(block_->CharaFadeFrames));
        old->FinishSlide();
      }
    }
    slot = nullptr;
    // The record is cleared along with the slot, so that a load does not bring the character back.
    block_->LayerRecords[slotNumber] = LayerRecord{};
    GetToken();
  }
  // After a removal current is null, so all remaining characters slide to their new places.
  ArrangeCharacters(current);
  return Exit::Poll;
}

// Goes by PlaceMode through the whole table, not by CharaLayerBase, so characters placed under a
// different base are taken away too. No new arrangement is needed, as no character is left in the
// table.
CAdvScript::Exit CAdvScript::StmtCharaOff(int32_t /*token*/) {
  const bool quick = IsEffectShortcut() || IsSkipping();
  for (int n = 0; n < kLayerCount; ++n) {
    AdvLayer*& slot = Layers[static_cast<size_t>(n)];
    if (!slot || slot->PlaceMode != 1) continue;
    if (quick) {
      DeleteTask(slot);
    } else {
      slot->StartFadeOut(static_cast<int>(block_->CharaFadeFrames));
      slot->FinishSlide();
    }
    slot = nullptr;
    block_->LayerRecords[n] = LayerRecord{};
  }
  return NextTokenExit();
}

// Changes only the character's record; a character on the screen keeps its picture until the next
// CHARA builds a path from it.
CAdvScript::Exit CAdvScript::StmtCharaText(int32_t token) {
  // The order matches the field numbers chosen below and the order of Texts, which is also the
  // order of the folders in the path StmtChara builds.
  static constexpr const char* kFieldNames[] = {"folder", "name", "size", "clothes"};
  GetToken();
  TellArgumentRead("slot", ArgKind::Int);
  const int n = TruncateToInt(EvalExpression());
  if (CurrentToken != ',') ReportError(kMsgMissingComma);
  GetToken();
  if (CurrentToken != TK_STRING) ReportError(kMsgFileNameMissing);
  // A missing string is reported and then treated as an empty text, which clears the field and so
  // drops that folder from the path.
  const std::string text = CurrentToken == TK_STRING ? TokenText : "";
  const bool valid = n >= 0 && n < kLayerCount;
  // A number outside the table gives no record, yet the remaining arguments are still read.
  CharaRecord* record = valid ? &block_->CharaRecords[n] : nullptr;
  int field = 0;
  switch (token) {
    case TK_CHARA_FOLDER: field = 0; break;
    case TK_CHARA_NAME: field = 1; break;
    case TK_CHARA_SIZE: field = 2; break;
    default: field = 3; break;
  }
  TellArgumentRead(kFieldNames[field], ArgKind::String);
  if (record) CopyTextField(record->Texts[field], sizeof record->Texts[field], text.c_str());
  GetToken();
  if (token == TK_CHARA_SIZE) {
    GetToken();
    TellArgumentRead("x", ArgKind::Int);
    const int x = TruncateToInt(EvalExpression());
    GetToken();
    TellArgumentRead("y", ArgKind::Int);
    const int y = TruncateToInt(EvalExpression());
    if (record) {
      record->Size1 = x;
      record->Size2 = y;
    }
    GetToken();
  }
  return Exit::Poll;
}

// ---------------------------------------------------------------------------
// Faces and window parts

CAdvScript::Exit CAdvScript::StmtFace(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  // The file commands name the message for a missing file name; the animation and skin commands
  // pass null instead.
  const char* missing = token == TK_FACE || token == TK_FACELOAD ? kMsgFaceFileMissing
                        : token == TK_WINDOWPARTSLOAD            ? kMsgFileNameMissing
                                                                 : nullptr;
  const std::optional<std::string> file =
      a.String(token == TK_FACEANIMATION || token == TK_FACEADDANIMATION ? "animation"
               : token == TK_FACESKIN                                    ? "skin"
                                                                         : "file",
               missing);
  if (!file) return Exit::Poll;
  const std::string& name = *file;
  // There may be no message window. The commands then read their arguments as usual and leave out
  // the calls to it.
  AdvMessageWindow* window = MessageWindow;
  switch (token) {
    case TK_FACEANIMATION:
      if (window) window->SetFaceAnimation(SjisToUtf8String(name), Repeat::Loop);
      return Exit::Poll;
    case TK_FACEADDANIMATION:
      if (window) window->AddFaceAnimation(SjisToUtf8String(name), Repeat::Loop, 0.0f);
      return Exit::Poll;
    case TK_FACESKIN: {
      // The costume chosen on the settings screen before the skin asked for.
      const int costume = host_->Costume();
      // A costume setting of 1, 2 or 3 takes the place of the skin the script names; any other
      // value uses the script's skin.
      const char* candidate = costume == 1   ? kPictureSkinBare
                              : costume == 2 ? kPictureSkinApron
                              : costume == 3 ? kPictureSkinBondage
                                             : name.c_str();
      // A skin that cannot be set falls back step by step. Costume 3 tries its own skin, then the
      // bare one, then the script's; costume 1 goes straight from the bare one to the script's.
      // The pointer comparison tells whether the script's skin was the first choice, so that it is
      // not tried twice.
      if (window && !window->SetFaceSkin(SjisToUtf8String(candidate))) {
        if (!((costume == 2 || costume == 3) && window->SetFaceSkin(SjisToUtf8String(kPictureSkinBare))) &&
            candidate != name.c_str())
          window->SetFaceSkin(SjisToUtf8String(name));
      }
      return Exit::Poll;
    }
    default: break;
  }
  if (token == TK_WINDOWPARTSLOAD) {
    if (window) window->LoadWindowParts(name);
    // The place is optional; without it PartsX and PartsY keep their values.
    if (a.More()) {
      const int x = a.Int("x");
      const int y = a.Int("y");
      if (window) {
        window->PartsX = x;
        window->PartsY = y;
      }
    }
    return Exit::Poll;
  }
  // FACE, FACELOAD: a new face sprite (an empty name removes it), remembered
  // in the game state, then its place and scale when given.
  if (window) window->SetFaceSprite(name);
  // The name is stored even when there is no window, and an empty name clears the stored one.
  // Place and zoom go to the window alone.
  CopyTextField(block_->FaceFile, sizeof block_->FaceFile, name.c_str());
  if (a.More()) {
    const int x = a.Int("x");
    const int y = a.Int("y");
    if (window) {
      window->FaceX = x;
      window->FaceY = y;
    }
    if (a.More()) {
      const float zx = a.Number("zoomx");
      const float zy = a.Number("zoomy");
      if (window) {
        // The scale is given in percent, so 120 becomes 1.2.
        window->FaceZoomX = Percent(zx);
        window->FaceZoomY = Percent(zy);
      }
    }
  }
  return Exit::Poll;
}

// ---------------------------------------------------------------------------
// The effect picture

CAdvScript::Exit CAdvScript::StmtEffect(int32_t token) {
  ScriptArgs a(*this, ArgSeparator::Skipped);
  if (token == TK_SETEFFECTLAYER) {
    block_->EffectLayerSetting = a.Int("layer");
    return Exit::Poll;
  }
  // The layer is read from the game state block at each EFFECT, so SETEFFECTLAYER acts on the next
  // effect and leaves a picture on the former layer where it is.
  const int layer = block_->EffectLayerSetting;
  const std::optional<std::string> picture = a.String("file");
  if (!picture) return Exit::Poll;
  const std::string& file = *picture;
  // Effects need a mode of 3 or more, while CG and BG fade from 2 upwards. At mode 2 pictures
  // therefore still fade, but no effect picture is made.
  const bool effects = host_->EffectMode() >= 3;
  // A layer number the settings put outside the table shows no effect.
  AdvLayer* dummy = nullptr;
  const bool valid = layer >= 0 && layer < kLayerCount;
  // For a layer outside the table the reference is bound to a null local, so the tests of slot
  // further down work without indexing the table.
  AdvLayer*& slot = valid ? Layers[static_cast<size_t>(layer)] : dummy;
  if (valid) {
    // Nothing fades in these cases: the old effect goes at once, and the empty slot makes the
    // fade-out step below do nothing.
    if (IsInstantSkip() || host_->ScreenFadeValue() == -1.0f || !effects) {
      // A removed effect leaves no record behind that a load would show again.
      if (slot) {
        DeleteTask(slot);
        block_->LayerRecords[layer] = LayerRecord{};
      }
      slot = nullptr;
      WaitFrames = 1;
    }
    if (AdvLayer* old = slot) {
      // The old effect fades out in front of where the new one comes.
      old->SetPriority(old->Priority + 0.1f);
      old->StartFadeOut(static_cast<int>(kEffectFadeFrames));
      slot = nullptr;
      // The fading picture has left the table, so its record is cleared now; CreateLayer comes
      // after this and must stay after it.
      block_->LayerRecords[layer] = LayerRecord{};
    }
    // An empty name makes no new picture, so the statement ends up just taking the old effect
    // away.
    if (!file.empty() && effects) CreateLayer(layer, file);
    if (slot) {
      slot->BlendMode = kAdditiveBlend;
      slot->StartFadeIn(kEffectFadeFrames);
    }
  }
  // The place and zoom are read whether a picture was made or not.
  if (!a.More()) {
    // An effect without a place is fitted to the screen; one with a place keeps its own size
    // unless a zoom is given.
    if (slot) slot->FitToScreen();
    return Exit::Poll;
  }
  const float x = a.Number("x");
  const float y = a.Number("y");
  if (slot) {
    slot->X = x;
    slot->Y = y;
  }
  if (a.More()) {
    const float zx = a.Number("zoomx");
    const float zy = a.Number("zoomy");
    if (slot) {
      slot->ZoomX = Percent(zx);
      slot->ZoomY = Percent(zy);
    }
  }
  return Exit::Poll;
}

// ---------------------------------------------------------------------------
// Screen filters

CAdvScript::Exit CAdvScript::StmtScreenFilter(int32_t token) {
  if (token == TK_SCREENFILTERREMOVE) {
    // Removes the filters by their task key, however many there are. Making a filter deletes none
    // here, so filters add up until this command comes.
    DeleteTasksByKey(kScreenFilterTaskKey);
    return NextTokenExit();
  }
  ScriptArgs a(*this, ArgSeparator::Skipped);
  const int n = a.Int("layer");
  std::vector<float> values;
  // Required arguments, then the optional alpha (100) after a ','.
  int required = 0;
  // Alpha is read for all the filters but motion blur, which clears this flag in the default
  // branch. A new filter token needs a case of its own, or it would be read as a motion blur.
  bool alpha = true;
  static constexpr const char* kMonoNames[] = {"cb", "cr"};
  static constexpr const char* kBlurNames[] = {"radius"};
  static constexpr const char* kColourNames[] = {"red", "green", "blue", "saturation", "brightness"};
  static constexpr const char* kMotionNames[] = {"copies", "strength"};
  const char* const* names = kMotionNames;
  switch (token) {
    case TK_SCREENFILTERMONO: required = 2, names = kMonoNames; break;
    case TK_SCREENFILTERGAUSS:
    case TK_SCREENFILTERGAUSSFAST: required = 1, names = kBlurNames; break;
    case TK_SCREENFILTERHSB:
    case TK_SCREENFILTERRGB: required = 5, names = kColourNames; break;
    default:
      required = 2;
      alpha = false;
      break;  // motion blur: copies, strength
  }
  values.reserve(static_cast<size_t>(required) + 1);
  // Whole numbers are read as plain numbers too and cut to integers below, since the filter takes
  // a single list of floats.
  for (int i = 0; i < required; ++i) values.push_back(a.Number(names[i]));
  if (alpha) values.push_back(a.OptionalNumber("alpha", 100.0f));
  switch (token) {
    case TK_SCREENFILTERMONO:
      // Alpha is the last value of the list and is converted along with the rest: 50, -20 and the
      // default 100 become 0.5, -0.2 and 1.
      for (float& v : values) v = Percent(v);
      break;
    case TK_SCREENFILTERGAUSS:
    case TK_SCREENFILTERGAUSSFAST:
      // The radius is a whole number and no percentage: 7.9 becomes 7, while an alpha of 50
      // becomes 0.5.
      values[0] = static_cast<float>(TruncateToInt(values[0]));
      values[1] = Percent(values[1]);
      break;
    case TK_SCREENFILTERHSB:
    case TK_SCREENFILTERRGB:
      for (float& v : values) v = Percent(v);
      break;
    // The copies are cut to a whole number; the strength is passed on as the script wrote it,
    // without a division by 100.
    default: values[0] = static_cast<float>(TruncateToInt(values[0])); break;
  }
  // Both names make the same filter, so the presentation gets one kind for the two.
  const int32_t kind = token == TK_SCREENFILTERRGB ? TK_SCREENFILTERHSB : token;
  // The layer number sets the priority, counted from 3000 as for SSGSTART: layer 12 gives 3012.
  // Without a presentation the arguments have been read and nothing is made.
  if (Task* filter = presentation_ ? presentation_->CreateScreenFilter(kind, values) : nullptr)
    filter->SetPriority(3000.0f + static_cast<float>(n));
  return Exit::Poll;
}
