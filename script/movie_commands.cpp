// The script's MOVIE statement: a movie on the CG statements' layer (the
// picture there fades out in front of it) and the movie wait, which lasts
// while the layer's movie plays and no advance input comes.
#include <optional>
#include <string>

#include "engine/cfile.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/path_util.h"
#include "media_objects/surface.h"
#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/script_args.h"

namespace {

// The author's warning for a movie file that is there and will not play:
// only names with ".ogv" or ".mpg" start; any other file shows its first
// picture, still, and the wait ends at once.
std::string StillMovieWarning(const std::string& pathSjis) {
  return DisplayPath(pathSjis) +
         " is not played: a movie plays only from a file whose name has .ogv or .mpg (Ogg Theora or MPEG); "
         "this one shows one still picture and the story goes on";
}

}  // namespace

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
    WarnOfStillMovie(file);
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

void CAdvScript::WarnOfStillMovie(const std::string& file) {
  if (file.empty() || IsPlayedMovieName(file)) return;
  const std::string path = ResolvePicturePath(file, true);
  if (!FileExists(path)) return;  // a missing file has a box of its own
  const std::string warning = StillMovieWarning(path);
  Lib().LogWarning("MOVIE: " + warning);
  // The debug mode names the statement and its line.
  if (DebugTrace) DebugNote(SjisToUtf8(warning));
}
