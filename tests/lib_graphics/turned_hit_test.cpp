// The hit test of a turned picture names exactly the dots the software
// renderer drew (tests/support/turned_hit_cases.h), on the screen and on a
// graph.
#include <gtest/gtest.h>

#include "lib/graphics/graph.h"
#include "lib/graphics/present.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/turned_hit_cases.h"

namespace DaDor {
namespace {

class TurnedHitTest : public zorbe_test::GraphicsLibraryTest {};

TEST_F(TurnedHitTest, EveryDotNamesTheTexelTheSoftwareDrawPutThere) {
  StartWith(320, 240, 32);
  {
    SCOPED_TRACE("the screen");
    zorbe_test::ExpectTurnedHitsNameTheDrawnDots(-1, 320, 240);
  }
  const int graph = GraphHandle_CreateRenderTarget(320, 240, 0);
  ASSERT_GE(graph, 0);
  SCOPED_TRACE("a graph");
  zorbe_test::ExpectTurnedHitsNameTheDrawnDots(graph, 320, 240);
  GraphHandle_Delete(graph);
}

}  // namespace
}  // namespace DaDor
