// The script's MOVIE statement: a movie on the CG statements' layer (the
// picture there fades out in front of it) and the movie wait, which lasts
// while the layer's movie plays and no advance input comes.
#include <optional>
#include <string>

#include "engine/input.h"
#include "script/adv_script.h"
#include "script/script_args.h"

CAdvScript::Exit CAdvScript::StmtMovie(int32_t /*token*/) {
  WaitFrames = 60;
  CloseMessageWindow();
  MovieLayer = CgLayer;
  ScriptArgs a(*this, ArgSeparator::Skipped);
  if (const std::optional<std::string> movie = a.String("file")) {
    const std::string& file = *movie;
    const int layer = CgLayer;
    // A layer number the CG settings put outside the table shows nothing.
    const bool valid = layer >= 0 && layer < kLayerCount;
    if (valid) {
      AdvLayer*& slot = Layers[static_cast<size_t>(layer)];
      if (IsInstantSkip() || host_->ScreenFadeValue() == -1.0f) {
        if (slot) DeleteTask(slot);
        slot = nullptr;
        WaitFrames = 1;
      }
      if (AdvLayer* old = slot) {
        old->StartFadeOut(60);
        old->SetPriority(old->Priority + 0.1f);
        slot = nullptr;
      }
      CreateLayer(layer, file);
    }
    ReadPicturePlace(a, valid ? Layers[static_cast<size_t>(layer)] : nullptr);
  }
  ResumeToken = CurrentToken;
  CurrentToken = TK_RESUME_MOVIE;
  return Exit::Continue;
}

CAdvScript::Exit CAdvScript::StmtMovieWait(int32_t /*token*/) {
  CInput* input = host_->Input();
  AdvLayer* layer = MovieLayer >= 0 && MovieLayer < kLayerCount ? Layers[static_cast<size_t>(MovieLayer)] : nullptr;
  if ((input && input->IsAdvancePressed()) || !layer || !layer->IsMoviePlaying()) {
    // The statement ends: on with the token that followed it.
    CurrentToken = ResumeToken;
    return Exit::Poll;
  }
  return Exit::Wait;
}
