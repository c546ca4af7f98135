// Movie graphs: a movie shown as an ordinary graph whose dots change. When
// no image reader takes a file (or memory image), the graph loader opens it
// as a movie here and makes a graph of the frame size (half the width with
// right-half alpha, whose right half then becomes the graph's alpha). Every
// draw of the graph first brings the movie up to date; the movie calls the
// frame callback below, which writes a new frame into the graph. The engine
// plays and controls its movies through these graph operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/graphics/graph_load.h"
#include "lib/movie/movie.h"

namespace DaDor {

// -1 for an invalid graph, 0 for a graph without a movie.
int GraphMovie_Play(int graph, int playType, int resumeOnly);
int GraphMovie_Pause(int graph, int keepPlaying);
int GraphMovie_SeekFrame(int graph, int frame);
int GraphMovie_SetSpeed(int graph, double factor);
// 0..255 (above 255 counts as 255).
int GraphMovie_SetVolume(int volume, int graph);
int GraphMovie_GetState(int graph);
int GraphMovie_GetStreamInfo(int graph);  // Theora frame count, -1 for other movies
int GraphMovie_GetFrame(int graph);
// The movie handle of a graph (-1 none or invalid).
int GraphMovie_GetMovieHandle(int graph);

// How many movie pictures have been written into graphs so far: a draw
// that brought a movie's graph to a new picture raised it.
uint64_t GraphMovie_PicturesWritten();

// The 0..10,000 movie volume of a 0..255 graph volume.
int GraphMovie_VolumeToMovie(int volume);

// The graph loader's movie hook.
int GraphHandle_OpenMovie(GraphLoadRequest* request, int graph, const char16_t* fileName, const void* memory,
                          size_t size, int onWorker);
void GraphMovie_OnFrame(MovieRecord* movie, intptr_t graph);

}  // namespace DaDor
