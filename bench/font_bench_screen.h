// The screen the font benches draw on: a 1,280 x 720 32-bit software screen
// as the font library's draw target, the whole of it as the draw area, plain
// blending, and the font system started (`ok`); all of it ended again.
#pragma once
#include "lib/base/charcode.h"
#include "lib/base/log.h"
#include "lib/font/font.h"
#include "lib/graphics/graph.h"
#include "lib/soft/memimg.h"
#include "lib/soft/soft_state.h"

namespace bench_support {

struct FontBenchScreen {
  DaDor::MEMIMG screen{};
  bool ok = false;
  FontBenchScreen() {
    using namespace DaDor;
    CharCode_InitTables();
    GraphicsLayer.screenWidth = 1280;
    GraphicsLayer.screenHeight = 720;
    GraphicsLayer.screenColorDepth = 32;
    GraphicsLayer.target[0] = -4;
    GraphHandle_InitTypes();
    MemImg_InitTables();
    MemImg_SetDefaultColorType(1);
    MemImg_InitDefault(&screen, 1280, 720, 1);
    Font_SetSoftDrawTarget(&screen);
    MemImgRect all{0, 0, 1280, 720};
    MemImg_SetDrawArea(&all);
    MemImg_SetBlendMode(0, 255);
    MemImg_SetBright(0xFFFFFF);
    ok = Font_Initialize() == 0;
  }
  ~FontBenchScreen() {
    using namespace DaDor;
    Log_SetEnabled(0);  // the log's own statics may already be gone at exit
    Font_Terminate();
    Font_SetSoftDrawTarget(nullptr);
    MemImg_Terminate(&screen);
    GraphHandle_TermTypes();
  }
  FontBenchScreen(const FontBenchScreen&) = delete;
  FontBenchScreen& operator=(const FontBenchScreen&) = delete;
};

}  // namespace bench_support
