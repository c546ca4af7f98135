#include "media_objects/surface.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/path_util.h"
#include "engine/resource_lookup.h"
#include "engine/startup.h"
#include "engine/statement_place.h"
#include "lib/base/file.h"
#include "lib/base/handle.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/graph_save.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "lib/image/soft_image.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"

using namespace DaDor;

namespace {

constexpr double kDegreesToRadiansDouble = 0.017444444444444446;  // the engine takes pi as 3.14

// Dots per band IsOpaque reads of a picture (256 KB of ARGB dots).
constexpr int kOpaqueBandDots = 64 * 1024;

bool LibraryFileExists(const std::string& path) { return File_GetSizeByName(path.c_str()) >= 0; }

bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::string t(tail);
  if (text.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = text[text.size() - t.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != t[i]) return false;
  }
  return true;
}

bool IsMovieName(const std::string& lowered) { return IsPlayedMovieName(lowered); }

// The program goes on without the picture.
std::string SurfaceMessage(const char* format, const std::string& path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, DisplayPath(path).c_str());
  return text;
}

}  // namespace

namespace {
int g_gameWidth = 0, g_gameHeight = 0;
}  // namespace

int GameScreenWidth() {
  if (TheMain) return TheMain->ScreenWidth;
  return g_gameWidth > 0 ? g_gameWidth : DrawStateRecord.targetWidth;
}
int GameScreenHeight() {
  if (TheMain) return TheMain->ScreenHeight;
  return g_gameHeight > 0 ? g_gameHeight : DrawStateRecord.targetHeight;
}
void SetGameScreenSize(int width, int height) {
  g_gameWidth = width;
  g_gameHeight = height;
}

bool IsPlayedMovieName(const std::string& name) {
  std::string lowered = name;
  ToLowerSjis(lowered);
  return lowered.find(".ogv") != std::string::npos || lowered.find(".mpg") != std::string::npos;
}

std::string PngToJpgExtension(const std::string& path) {
  if (!EndsWithNoCase(path, ".png")) return path;
  return path.substr(0, path.size() - 4) + ".jpg";
}

std::string ResolvePicturePath(const std::string& name, bool useDataFolder) {
  std::string working = useDataFolder ? DataPath + name : name;
  ToLowerSjis(working);
  // The update folder's copy, the data folder's, or the cache folder's.
  return GetFullPath(CNetworkFileCache().ResolveImage(working));
}

CSurface::~CSurface() { Release(); }

void CSurface::Release() {
  for (int32_t& g : graphs_) {
    if (g != -1) {
      GraphMovie_Pause(g, 0);
      GraphHandle_Delete(g);
    }
    g = -1;
  }
  loaded_ = false;
  contentSerial_ = 0;
  if (softImage_ != -1) SoftImage_Delete(softImage_);
  softImage_ = -1;
  movie_ = false;
  movieFrames_ = 0;
}

void CSurface::ReadSize() {
  int w = 0, h = 0;
  if (graphs_[0] == -1 || GraphHandle_GetSize(graphs_[0], &w, &h) != 0) w = h = 1;
  width_ = w;
  height_ = h;
  centreX_ = w / 2;
  centreY_ = h / 2;
}

// Loading:
//  1. the path: the data folder in front when asked, lower-cased, looked up
//     in the update, data and cache folders, absolute (ResolvePicturePath); the
//     file layer finds lower-cased names of mixed-case files;
//  2. graphs take the trans colour (0, 255, 0) and no transfer option;
//  3. when the load fails and the name ends in ".png", the ".jpg" file of
//     the same name is tried when it exists (the path keeps the ".jpg" form
//     from then on, also in the message when the ".jpg" could not be read;
//     when neither exists the message names the ".png" asked for);
//  4. no graph: "Files of the game are missing or cannot be read: <path>"
//     (in both languages) with the path as the caller wrote it and the
//     scenario file and line of the statement that asked for it (a movie
//     that exists but cannot be played says so instead, "The movie "%s" cannot be played."; a picture that exists but
//     cannot be decoded is a warning "<path>: cannot be read as a picture (<size> bytes): <why>", the readers' reason),
//     false;
//  5. otherwise the size is read (1 x 1 when it cannot be) and the surface
//     is loaded. Movies load as graphs through the graph layer's movie hook
//     (the movie's right-half alpha is set first: from the argument, and
//     always for a name containing "(a)"); a name containing ".ogv" or
//     ".mpg" starts playing at once, looping when asked, at the user's
//     [AUX] volume. A picture's name never loads a movie (the graph layer
//     refuses it); any graph that shows a movie makes a movie surface.
bool CSurface::Load(const std::string& name, const PictureLoad& how) {
  const bool rightHalfAlpha = how.rightHalfAlpha, loop = how.loop, useDataFolder = how.dataFolder;
  Release();
  std::string working = useDataFolder ? DataPath + name : name;
  ToLowerSjis(working);
  std::string full = ResolvePicturePath(name, useDataFolder);
  GraphCreate_SetTransColor(0, 255, 0);
  GraphLoad_SetTransferOption(0);
  Movie_SetRightHalfAlpha(rightHalfAlpha || working.find("(a)") != std::string::npos ? 1 : 0);
  int graph = GraphHandle_LoadFileOpt(full.c_str(), 0);
  // Why the picture the message names could not be read.
  std::string refusal = graph == -1 ? ImageLoad_LastRefusal() : "";
  bool jpgTried = false;
  if (graph == -1) {
    // A ".png" that is there but damaged is what the message names when no
    // ".jpg" stands in for it.
    const std::string jpg = PngToJpgExtension(full);
    if (jpg != full && (LibraryFileExists(jpg) || !LibraryFileExists(full))) {
      full = jpg;
      jpgTried = true;
      if (LibraryFileExists(full)) {
        graph = GraphHandle_LoadFileOpt(full.c_str(), 0);
        refusal = graph == -1 ? ImageLoad_LastRefusal() : "";
      }
    }
  }
  if (graph == -1) {
    // The messages name the file as the caller wrote it (the look-up above
    // works on a lower-cased copy).
    std::string shown = useDataFolder ? GetFullPath(DataPath + name) : name;
    // The ".jpg" is named when it was there and could not be read; a
    // picture that is nowhere is named as the caller asked for it.
    if (jpgTried && LibraryFileExists(full)) shown = PngToJpgExtension(shown);
    std::string lowered = full;
    ToLowerSjis(lowered);
    const int64_t size = File_GetSizeByName(full.c_str());
    if (IsMovieName(lowered) && size >= 0) {
      // The player's message: the movie and what happened, no class name.
      ShowErrorMessage(SurfaceMessage("The movie \"%s\" cannot be played.", shown));
    } else if (size >= 0) {
      // There, but no picture can be made of it (a damaged save thumbnail,
      // a file cut short, a header that claims more than the file holds):
      // the program goes on without it, and the author reads why.
      char text[1024];
      std::snprintf(text, sizeof text, "%s: cannot be read as a picture (%lld bytes): %s", DisplayPath(shown).c_str(),
                    static_cast<long long>(size), refusal.empty() ? "damaged or of an unknown kind" : refusal.c_str());
      ShowWarning(text);
    } else {
      // The player's words, with the statement that asked for it.
      ReportMissingFile(shown, MissingFileMessage(shown));
    }
    return false;
  }
  graphs_[0] = graph;
  path_ = full;
  ReadSize();
  if (IsMovieName(working)) {
    GraphMovie_Play(graph, loop ? 3 : 1, 0);
    const int volume = TheConfig && !TheConfig->AuxMute ? TheConfig->AuxVolume : 0;
    GraphMovie_SetVolume(static_cast<int>(volume / 100.0 * 255), graph);
    movieFrames_ = GraphMovie_GetStreamInfo(graph);
  }
  // A graph that shows a movie changes its dots with every frame, whatever
  // its name says (other movie names load without being started): it is
  // never a still picture, so its dots are never described or checked for
  // opacity.
  movie_ = GraphMovie_GetMovieHandle(graph) != -1;
  if (!movie_) contentSerial_ = NextContentSerial();
  loaded_ = true;
  return true;
}

void CSurface::CreateGraph(int width, int height) {
  Release();
  graphs_[0] = GraphHandle_CreateBlank(width, height);
  ReadSize();
  loaded_ = true;
}

void CSurface::CreateScreen(int width, int height) {
  Release();
  graphs_[0] = GraphHandle_CreateRenderTarget(width, height, 1);
  // The software renderer draws into no alpha targets: a screen without
  // alpha still holds the copy (a failed screen would leave a 1 x 1 surface).
  if (graphs_[0] == -1) {
    graphs_[0] = GraphHandle_CreateRenderTarget(width, height, 0);
    // Such a screen starts as see-through as an alpha one: filled with the
    // transparent colour it was made with, which its draws leave out, so
    // that what is never drawn over (a card's rounded corners) shows what
    // lies behind it instead of black or an old picture's dots.
    int r = 0, g = 0, b = 0;
    GraphCreate_ReadTransColor(&r, &g, &b);
    if (graphs_[0] != -1) GraphHandle_Fill(graphs_[0], r, g, b, 0, 0);
  }
  ReadSize();
  loaded_ = true;
}

void CSurface::CaptureScreen() {
  Release();
  // The whole game rectangle.
  const int w = GameScreenWidth(), h = GameScreenHeight();
  graphs_[0] = GraphHandle_CreateBlank(w, h);
  if (graphs_[0] != -1) Screen_CopyToGraph(0, 0, w, h, graphs_[0]);
  loaded_ = true;
  ReadSize();
}

bool CSurface::CopyFrom(const CSurface& source) {
  CreateScreen(source.width_, source.height_);
  savedTarget_ = DrawState_GetTarget();
  if (graphs_[0] != -1) {
    DrawState_SetTarget(graphs_[0]);
    // The copy goes to its own screen's (0, 0).
    if (source.loaded_ && source.Graph() != -1) {
      SetBlendModeCached(0, 255);
      Draw2D_Graph(0, 0, source.Graph(), source.trans_ ? 1 : 0);
    }
    DrawState_SetTarget(savedTarget_);
  }
  ReadSize();
  return true;
}

bool CSurface::DescribePicture(DrawKey& key) const {
  key.Add(loaded_);
  if (!loaded_) return true;
  if (contentSerial_ == 0) return false;
  key.Add(static_cast<int64_t>(contentSerial_));
  key.Add(Graph());
  key.Add(width_);
  key.Add(height_);
  key.Add(trans_);
  key.Add(centreX_);
  key.Add(centreY_);
  return true;
}

bool CSurface::IsOpaque() const {
  if (!loaded_ || contentSerial_ == 0 || Graph() == -1) return false;
  if (opaqueSerial_ == contentSerial_) return opaque_;
  opaqueSerial_ = contentSerial_;
  opaque_ = false;
  if (width_ <= 0 || height_ <= 0) return false;
  // The picture is read a band of rows at a time, not copied whole.
  const int bandRows = std::max(1, std::min(height_, kOpaqueBandDots / std::max(width_, 1)));
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(width_, bandRows, &image) != 0) return false;
  int r = 0, g = 0, b = 0;
  GraphCreate_ReadTransColor(&r, &g, &b);
  const uint32_t trans = static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
  std::vector<uint32_t> row(static_cast<size_t>(width_));
  opaque_ = true;
  for (int top = 0; top < height_ && opaque_; top += bandRows) {
    // Whatever the read leaves unwritten counts as a hole, and so does a
    // dot of the transparent colour (a picture without alpha may be drawn
    // with it left out).
    BaseImage_FillColor(&image, 0, 0, 0, 0);
    if (GraphHandle_ReadDotRows(Graph(), top, &image) != 0) {
      opaque_ = false;
      break;
    }
    for (int y = 0; y < std::min(bandRows, height_ - top) && opaque_; ++y) {
      BaseImage_ReadArgbRow(&image, y, row.data());
      for (const uint32_t dot : row)
        if ((dot >> 24) != 0xFFu || (dot & 0xFFFFFFu) == trans) {
          opaque_ = false;
          break;
        }
    }
  }
  BaseImage_Release(&image);
  return opaque_;
}

bool CSurface::IsClear() const {
  if (!loaded_ || contentSerial_ == 0 || Graph() == -1) return false;
  if (clearSerial_ != contentSerial_) {
    clearSerial_ = contentSerial_;
    clear_ = GraphHandle_IsClear(Graph()) == 1;
  }
  return clear_;
}

bool CSurface::DrawsNothing(EngineBlendMode blend) const {
  return trans_ && (blend == 0 || blend == 1 || blend == 2 || blend == 5) && IsClear();
}

void CSurface::MarkChanged() {
  if (contentSerial_ != 0) contentSerial_ = NextContentSerial();
}

int CSurface::SamplePoint(int x, int y) {
  if (!loaded_ || path_.empty()) return 0;
  if (softImage_ == -1) {
    softImage_ = SoftImage_LoadFile(path_.c_str());
    if (softImage_ == -1) return 0;
  }
  int r = 0, g = 0, b = 0, a = 0;
  if (SoftImage_ReadColor(softImage_, x, y, &r, &g, &b, &a) != 0) return 0;
  return a;
}

void CSurface::SetMovieSpeed(float speed) {
  if (graphs_[0] != -1) GraphMovie_SetSpeed(graphs_[0], speed);
}

void CSurface::Draw(float x, float y, float alpha, EngineBlendMode blend) {
  if (!loaded_ || DrawsNothing(blend)) return;
  SetBlendModeCached(blend, static_cast<int>(alpha * 255.0f));
  Draw2D_Graph(static_cast<int>(x), static_cast<int>(y), Graph(), trans_);
}

void CSurface::DrawCentered(float x, float y, float alpha, EngineBlendMode blend) {
  Draw(x - centreX_, y - centreY_, alpha, blend);
}

void CSurface::DrawScaled(float x, float y, float scaleX, float scaleY, float alpha, ScaleAbout about) {
  if (!loaded_ || DrawsNothing(0)) return;
  SetBlendModeCached(0, static_cast<int>(alpha * 255.0f));
  const float sw = width_ * scaleX, sh = height_ * scaleY;
  int ix = static_cast<int>(x), iy = static_cast<int>(y);
  if (about == ScaleAbout::Centre) {
    ix += centreX_ - static_cast<int>(sw * 0.5f);
    iy += centreY_ - static_cast<int>(sh * 0.5f);
  }
  Draw2D_GraphStretched(ix, iy, static_cast<int>(ix + sw), static_cast<int>(iy + sh), Graph(), trans_);
}

void CSurface::DrawRect(float alpha, const SurfaceRect& destination, const SurfaceRect* source, EngineBlendMode blend) {
  if (!loaded_ || Graph() == -1 || DrawsNothing(blend)) return;
  SetBlendModeCached(blend, static_cast<int>(alpha * 255.0f));
  int sx = 0, sy = 0, sw = width_, sh = height_;
  if (source) {
    sx = source->left;
    sy = source->top;
    sw = source->right - source->left;
    sh = source->bottom - source->top;
  }
  if (destination.right - destination.left == sw && destination.bottom - destination.top == sh)
    Draw2D_GraphRect(destination.left, destination.top, sx, sy, sw, sh, Graph(), trans_, 0);
  else
    Draw2D_GraphRectStretched(destination.left, destination.top, destination.right, destination.bottom, sx, sy, sw, sh,
                              Graph(), trans_);
}

void CSurface::DrawRectRotated(int x, int y, const SurfaceRect& source, float angle, int centreX, int centreY,
                               float scaleX, float scaleY, float alpha, EngineBlendMode blend) {
  if (!loaded_ || Graph() == -1 || DrawsNothing(blend)) return;
  SetBlendModeCached(blend, static_cast<int>(alpha * 255.0f));
  const int part = GraphHandle_CreateDerived(source.left, source.top, source.right - source.left,
                                             source.bottom - source.top, Graph());
  if (part == -1) return;
  Draw2D_GraphRotatedXY(x, y, centreX, centreY, scaleX, scaleY, angle, part, trans_, 0);
  GraphHandle_Delete(part);
}

int CSurface::TexelOfRectRotated(int x, int y, const SurfaceRect& source, float angle, int centreX, int centreY,
                                 float scaleX, float scaleY, int px, int py, int* col, int* row) {
  if (!loaded_ || Graph() == -1 || angle == 0) return -1;
  // The graph the draw draws, made as it makes it.
  const int part = GraphHandle_CreateDerived(source.left, source.top, source.right - source.left,
                                             source.bottom - source.top, Graph());
  if (part == -1) return -1;
  int c = 0, r = 0;
  const int answer =
      Draw2D_GraphRotatedXYTexelAt(static_cast<float>(x), static_cast<float>(y), static_cast<float>(centreX),
                                   static_cast<float>(centreY), scaleX, scaleY, angle, part, 0, px, py, &c, &r);
  GraphHandle_Delete(part);
  if (answer == 1) {
    if (col) *col = source.left + c;
    if (row) *row = source.top + r;
  }
  return answer;
}

void CSurface::SetZoomPercent(float zoomX, float zoomY) {
  if (zoomX == 100.0f && zoomY == 100.0f) {
    drawnWidth_ = width_;
    drawnHeight_ = height_;
    return;
  }
  drawnWidth_ = static_cast<int>(width_ * zoomX / 100.0f);
  drawnHeight_ = static_cast<int>(height_ * zoomY / 100.0f);
  drawX_ += centreX_ - drawnWidth_ / 2;
  drawY_ += centreY_ - drawnHeight_ / 2;
}

void CSurface::DrawRotated(int x, int y, EngineBlendMode blend, int alpha, float zoomX, float zoomY, double angle) {
  if (graphs_[0] == -1 || zoomX == 0 || zoomY == 0 || alpha <= 0) return;
  SetBlendModeCached(blend, alpha);
  drawX_ = x;
  drawY_ = y;
  const bool drawn = !DrawsNothing(blend);
  if (angle == 0 && zoomX == 100.0f && zoomY == 100.0f) {
    if (drawn) Draw2D_Graph(x, y, graphs_[0], trans_);
  } else if (angle == 0) {
    SetZoomPercent(zoomX, zoomY);
    if (drawn)
      Draw2D_GraphStretched(drawX_, drawY_, drawX_ + drawnWidth_ + 1, drawY_ + drawnHeight_ + 1, graphs_[0], trans_);
  } else if (drawn) {
    Draw2D_GraphRotated(x, y, zoomX / 100.0, angle * kDegreesToRadiansDouble, graphs_[0], trans_, 0);
  }
}
