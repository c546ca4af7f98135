// CSurface: the engine's one drawable picture, held as media-library graph
// handles: an image file of the data folder, an empty graph, a drawable
// off-screen screen or a capture of the current screen. Every engine object
// that shows a picture owns surfaces and draws them through the operations
// below, which take game-screen positions (the present places the frame in
// the window), and set their blend through the engine's blend cache
// (engine/blend_cache.h).
#pragma once
#include <cstdint>
#include <string>

#include "engine/blend_cache.h"

class DrawKey;

struct SurfaceRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// How a picture file is read.
struct PictureLoad {
  bool loop = false;            // a movie starts again at its end
  bool rightHalfAlpha = false;  // the right half of the picture is the left half's alpha
  bool dataFolder = true;       // the name is under the data folder (else a path of its own)
};

class CSurface {
 public:
  CSurface() = default;
  virtual ~CSurface();
  CSurface(const CSurface&) = delete;
  CSurface& operator=(const CSurface&) = delete;

  // Loads a picture, see surface.cpp. False, after the fatal message box,
  // when no graph can be made; the surface then stays empty.
  bool Load(const std::string& name, const PictureLoad& how = {});
  // Deletes the graphs and the soft image; the surface is empty again.
  void Release();
  // A blank graph without alpha channel.
  void CreateGraph(int width, int height);
  // A drawable graph with alpha channel (without one where the renderer
  // has no alpha targets: the software renderer).
  void CreateScreen(int width, int height);
  // The game rectangle of the current draw target (from its corner, game
  // width x game height) copied into a new graph.
  void CaptureScreen();
  // A drawable copy of the source's current picture, drawn at (0, 0) of the
  // new screen. Always true.
  bool CopyFrom(const CSurface& source);
  // The alpha (0..255) of the file's dot at (x, y); 0 when not loaded,
  // outside the picture or when the file cannot be read as an image.
  int SamplePoint(int x, int y);
  // The playing speed of a movie surface (1.0 normal).
  void SetMovieSpeed(float speed);

  // Top-left at (x, y), alpha 0..1.
  void Draw(float x, float y, float alpha, EngineBlendMode blend);
  // Centred on (x, y).
  void DrawCentered(float x, float y, float alpha, EngineBlendMode blend);
  // What a scaled draw keeps in place: the top-left corner at (x, y), or
  // the centre the unscaled picture would have when drawn there.
  enum class ScaleAbout : bool { TopLeft, Centre };
  // Stretched by the scales (blend mode 0) about the corner or the centre.
  void DrawScaled(float x, float y, float scaleX, float scaleY, float alpha, ScaleAbout about);
  // A source rectangle (the whole picture when null) into a destination
  // rectangle: unscaled when the sizes match, else stretched.
  void DrawRect(float alpha, const SurfaceRect& destination, const SurfaceRect* source, EngineBlendMode blend);
  // A source rectangle turned by angle (radians) about (centreX, centreY)
  // of the rectangle, that point placed at (x, y), scaled separately.
  void DrawRectRotated(int x, int y, const SurfaceRect& source, float angle, int centreX, int centreY, float scaleX,
                       float scaleY, float alpha, EngineBlendMode blend);
  // The dot of the source rectangle that DrawRectRotated, placed the same
  // way, puts on dot (px, py), by the rule of the renderer that draws it:
  // 1 with its column and row in the picture, 0 where none lands there, -1
  // for an angle of 0 or a picture that is not loaded.
  int TexelOfRectRotated(int x, int y, const SurfaceRect& source, float angle, int centreX, int centreY, float scaleX,
                         float scaleY, int px, int py, int* col, int* row);
  // Alpha 0..255, zooms in percent, angle in degrees: unrotated forms place
  // the top-left corner at (x, y), the rotated form centres the picture there.
  void DrawRotated(int x, int y, EngineBlendMode blend, int alpha, float zoomX, float zoomY, double angle);
  // The drawn size of a zoom (percent), keeping the picture's centre.
  void SetZoomPercent(float zoomX, float zoomY);

  // Adds what the picture holds (its contents and size, not where it is
  // drawn) to a frame's description; false while its dots may change
  // without the surface knowing: a movie, a capture or copy of the screen,
  // or a blank graph or screen that others draw or filter into.
  bool DescribePicture(DrawKey& key) const;
  // Someone drew into the picture's graph (a paste): its description changes.
  void MarkChanged();
  // True when the still picture's every dot is opaque, so that a plain draw
  // of it hides whatever lies under it. Read from the graph once per content
  // (a picture that is not still, or cannot be read, is never opaque).
  bool IsOpaque() const;
  // True when the still picture has an alpha channel and every dot of it is
  // clear and of no colour. Read from the graph once per content, without
  // charging the pages its clear parts were given back as; never true for a
  // GPU renderer's graph, which would have to be read back from the device.
  bool IsClear() const;
  // True when a draw with this blend changes no dot of the target: a clear
  // picture drawn with trans under the alpha, add or subtract blend (engine
  // blends 0, 1, 2 and 5). Every draw below leaves such a draw out (it
  // still places a rotated draw), so a click area that shows nothing costs
  // no drawing and no memory.
  bool DrawsNothing(EngineBlendMode blend) const;

  bool IsLoaded() const { return loaded_; }
  const std::string& Path() const { return path_; }
  int Graph() const { return graphs_[graphIndex_ & 1]; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int CentreX() const { return centreX_; }
  int CentreY() const { return centreY_; }
  bool IsMovie() const { return movie_; }
  int MovieFrameCount() const { return movieFrames_; }
  int DrawX() const { return drawX_; }
  int DrawY() const { return drawY_; }
  int DrawnWidth() const { return drawnWidth_; }
  int DrawnHeight() const { return drawnHeight_; }

 private:
  void ReadSize();

  std::string path_;
  int32_t graphIndex_ = 0;
  int32_t savedTarget_ = -1;
  int32_t graphs_[2] = {-1, -1};
  int32_t softImage_ = -1;
  int32_t width_ = 1, height_ = 1;
  bool loaded_ = false;
  bool trans_ = true;
  bool movie_ = false;
  int32_t movieFrames_ = 0;
  int32_t drawX_ = 0, drawY_ = 0;
  int32_t drawnWidth_ = 0, drawnHeight_ = 0;
  int32_t centreX_ = 0, centreY_ = 0;
  // Made once per still picture loaded from a file and per change made to
  // it; 0 for movies, captures, copies, blank graphs and screens, whose dots
  // others write (DescribePicture).
  uint64_t contentSerial_ = 0;
  // The content serial IsOpaque last read, and what it found.
  mutable uint64_t opaqueSerial_ = 0;
  mutable bool opaque_ = false;
  // The content serial IsClear last read, and what it found.
  mutable uint64_t clearSerial_ = 0;
  mutable bool clear_ = false;
};

// The game screen size the media objects draw for: the main object's, else
// the one set here (for programs and tests without a main object; 0 x 0
// forgets it), else the current draw target's.
int GameScreenWidth();
int GameScreenHeight();
void SetGameScreenSize(int width, int height);

// The picture's path for a name: the data folder in front when asked, the
// update folder's copy when one exists, ASCII letters lower-cased, made
// absolute (engine path, "\" separators).
std::string ResolvePicturePath(const std::string& name, bool useDataFolder);
// A movie plays only from a file whose name holds ".ogv" or ".mpg" (any
// case); any other movie file (".mp4", ".avi", ".mkv") loads as one still
// picture, its first.
bool IsPlayedMovieName(const std::string& name);
// `path` with a final ".png" (any case) replaced by ".jpg"; unchanged when
// its extension is not ".png". Folder names are never touched.
std::string PngToJpgExtension(const std::string& path);
