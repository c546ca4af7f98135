// Saving a graph's dots to an image file: the whole graph or a rectangle of
// it, as BMP, JPEG, PNG or DDS (a device texture saved whole as DDS keeps its
// mip levels and cube faces).
#pragma once

namespace DaDor {

struct BASEIMAGE;

// type 0 BMP, 1 JPEG, 2 PNG, 3 DDS. The writer's result (0 / -1).
int GraphHandle_SaveImageW(int graph, int x1, int y1, int x2, int y2, const char16_t* fileName, int type,
                           int jpegQuality, int jpegOption, int pngLevel);
int GraphHandle_SaveImage(int graph, int x1, int y1, int x2, int y2, const char* fileName, int type, int jpegQuality,
                          int jpegOption, int pngLevel);
int GraphHandle_SaveJpeg(int graph, int x1, int y1, int x2, int y2, const char* fileName, int quality, int option);

// Reads the graph's dots reduced by `divisor` into `dest` (made by the
// caller, any colour format): each dot of dest is the mean of a divisor x
// divisor block of the graph; dest dots beyond the graph stay as they are.
// 0, or -1 when the graph cannot be read. `graph` may be the back screen
// (kScreenBack): the screen's dots as drawn so far.
int GraphHandle_ReadReduced(int graph, BASEIMAGE* dest, int divisor);
// Reads the graph's dots with their alpha into `dest` (an ARGB image made
// by the caller); a graph without alpha reads as opaque. 0, or -1 when the
// graph cannot be read.
int GraphHandle_ReadDots(int graph, BASEIMAGE* dest);
// The same for the graph's rows from `top` on (dest's height of them, or
// as many as the graph has): a band of a large graph read without a copy
// of all of it. -1 also for a `top` at or past the graph's last row.
int GraphHandle_ReadDotRows(int graph, int top, BASEIMAGE* dest);
// 1 when the graph has an alpha channel and every dot of it is clear and of
// no colour (all its bytes zero): a draw of it with trans then leaves the
// target as it was under the alpha, add and subtract blends. 0 when it is
// not so; -1 for a bad handle or a graph whose dots are not held here (a
// GPU renderer's), which would have to be read back to tell. Pages of a
// software graph given back as clear are taken as zero without being read,
// so asking costs no memory.
int GraphHandle_IsClear(int graph);

}  // namespace DaDor
