// The device operation table: selector 0 answers without a back end, the
// other selectors reach their back end with the caller's arguments, and the
// rows that differ between the interfaces keep their own answers.
#include "lib/graphics/device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {

int g_timerStarts = 0;
int StartTimer() {
  ++g_timerStarts;
  return 0;
}
int g_modeListReleases = 0;
void ReleaseModes() { ++g_modeListReleases; }

TEST(GraphicsDevice, SelectorZeroAnswersWithoutABackEnd) {
  ASSERT_EQ(GraphicsApiSelector, 0);
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(GraphicsDevice_CreateTextures(nullptr, 0), 0);
  EXPECT_EQ(GraphicsDevice_TransferImage(nullptr, 0, 0, -1, nullptr, nullptr, 0, 0, 0, 0), 0);
  EXPECT_EQ(GraphicsDevice_RenderBoxFilled(0, 0, 1, 1, 0), 0);
  EXPECT_EQ(GraphicsDevice_FlushBatch(0), 0);
  EXPECT_EQ(GraphicsDevice_CheckDrawTarget(-2, nullptr), 0);
  EXPECT_EQ(GraphicsDevice_ReleaseShaderConstBuffer(nullptr), 0);
  // The four rows marked -2.
  EXPECT_EQ(GraphicsDevice_UpdateShadowMapParams(), -2);
  EXPECT_EQ(GraphicsDevice_UpdateShadowMapMatrices(), -2);
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), -2);
  EXPECT_EQ(GraphicsDevice_ReleaseForReset(), -2);
}

TEST(GraphicsDevice, SelectorZeroStartsThePresentTimerForTheFrontScreenOnly) {
  GraphicsDevice_SetSoftwarePresentTimerHook(StartTimer);
  g_timerStarts = 0;
  EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-2), 0);
  EXPECT_EQ(g_timerStarts, 0);
  EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-4), 0);
  EXPECT_EQ(g_timerStarts, 1);
  {
    FakeGraphicsDevice dev(2);
    EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-4), 0);
    EXPECT_EQ(g_timerStarts, 1);
    EXPECT_EQ(dev.Count("NotifyDrawTargetScreen"), 1);
  }
  GraphicsDevice_SetSoftwarePresentTimerHook(nullptr);
}

TEST(GraphicsDevice, DialogBoxModeAlwaysReachesDirect3D9) {
  FakeGraphicsDevice d3d9(1);
  GraphicsApiSelector = 0;
  EXPECT_EQ(GraphicsDevice_SetDialogBoxMode(1), 0);
  GraphicsApiSelector = 2;
  EXPECT_EQ(GraphicsDevice_SetDialogBoxMode(0), 0);
  EXPECT_EQ(d3d9.Count("SetDialogBoxMode"), 2);
  GraphicsApiSelector = 1;
}

TEST(GraphicsDevice, CallsReachTheSelectedBackEndWithTheirArguments) {
  FakeGraphicsDevice d3d9(1);
  FakeGraphicsDevice d3d11(2);  // selector now 2
  EXPECT_EQ(GraphicsDevice_RenderBoxFilled(1, 2, 3, 4, 0xFF00FF00u), 0);
  ASSERT_EQ(d3d11.Count("RenderBoxFilled"), 1);
  EXPECT_EQ(d3d11.Last("RenderBoxFilled")->args, (std::vector<int64_t>{1, 2, 3, 4, 0xFF00FF00u}));
  EXPECT_EQ(d3d9.Count("RenderBoxFilled"), 0);
  EXPECT_EQ(GraphicsDevice_UpdateShadowMapParams(), 7);  // the entry's own result
  GraphicsApiSelector = 1;
  EXPECT_EQ(GraphicsDevice_FlushBatch(1), 0);
  EXPECT_EQ(d3d9.Count("FlushBatch"), 1);
  EXPECT_EQ(d3d9.Last("FlushBatch")->args[0], 1);
  EXPECT_EQ(GraphicsDevice_GetShaderVersion(), 300);
  GraphicsApiSelector = 2;
}

TEST(GraphicsDevice, RowsThatExistForOneInterfaceOnly) {
  FakeGraphicsDevice d3d9(1);
  FakeGraphicsDevice d3d11(2);
  struct Row {
    const char* op;
    int (*call)();
    int d3d9Answer;   // with selector 1
    int d3d11Answer;  // with selector 2
    bool d3d11Reached;
  };
  const Row rows[] = {
      {"CheckDrawTarget", [] { return GraphicsDevice_CheckDrawTarget(5, nullptr); }, 0, 0, false},
      {"CopyMovieYuvToGraph", [] { return GraphicsDevice_CopyMovieYuvToGraph(nullptr, nullptr); }, 0, 0, false},
      {"RefreshShaderSelection", [] { return GraphicsDevice_RefreshShaderSelection(); }, 7, 0, false},
      {"ReleaseShaderConstBuffer", [] { return GraphicsDevice_ReleaseShaderConstBuffer(nullptr); }, -1, 7, true},
      {"CheckDeviceLost", [] { return GraphicsDevice_CheckDeviceLost(); }, 7, 0, false},
      {"ReleaseTransferCaches", [] { return GraphicsDevice_ReleaseTransferCaches(); }, 7, 0, false},
      {"ReleaseIdleTransferCaches", [] { return GraphicsDevice_ReleaseIdleTransferCaches(); }, 7, 0, false},
      {"TerminateShaders", [] { return GraphicsDevice_TerminateShaders(); }, 0, 7, true},
  };
  for (const Row& row : rows) {
    d3d9.ClearCalls();
    d3d11.ClearCalls();
    GraphicsApiSelector = 1;
    EXPECT_EQ(row.call(), row.d3d9Answer) << row.op;
    GraphicsApiSelector = 2;
    EXPECT_EQ(row.call(), row.d3d11Answer) << row.op;
    EXPECT_EQ(d3d11.Count(row.op), row.d3d11Reached ? 1 : 0) << row.op;
    // Direct3D 9 has no constant-buffer handles: its entry is never reached.
    EXPECT_EQ(d3d9.Count(row.op), std::string(row.op) == "ReleaseShaderConstBuffer" ? 0 : 1) << row.op;
  }
}

TEST(GraphicsDevice, TerminateShadersFreesTheDisplayModeListWhateverTheSelector) {
  GraphicsDevice_SetDisplayModeListReleaseHook(ReleaseModes);
  g_modeListReleases = 0;
  EXPECT_EQ(GraphicsDevice_TerminateShaders(), 0);
  EXPECT_EQ(g_modeListReleases, 1);
  GraphicsDevice_SetDisplayModeListReleaseHook(nullptr);
}

TEST(GraphicsDevice, ABackEndWithoutDeviceFailsOperationsAndAnswersQueries) {
  GraphicsApiSelector = 1;  // nothing registered for it
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(GraphicsDevice_CreateTextures(nullptr, 0), -1);
  EXPECT_EQ(GraphicsDevice_RenderLine(0, 0, 1, 1, 0), -1);
  EXPECT_EQ(GraphicsDevice_GetShaderVersion(), 0);
  GraphicsApiSelector = 0;
}

TEST(GraphicsDevice, WorkBuffersGrowKeepTheirContentsAndRefuseBadIndexes) {
  ASSERT_EQ(Graphics_ReserveWorkBuffer(1, 16), 0);
  std::memcpy(Graphics_GetWorkBuffer(1), "0123456789abcdef", 16);
  ASSERT_EQ(Graphics_ReserveWorkBuffer(1, 100000), 0);
  EXPECT_EQ(std::memcmp(Graphics_GetWorkBuffer(1), "0123456789abcdef", 16), 0);
  EXPECT_GE(Graphics_GetWorkBufferSize(1), 100000u);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(1, 8), 0);  // never shrinks
  EXPECT_GE(Graphics_GetWorkBufferSize(1), 100000u);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(3, 8), -1);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(-1, 8), -1);
  Graphics_FreeWorkBuffers();
  EXPECT_EQ(Graphics_GetWorkBuffer(1), nullptr);
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 0u);
}

}  // namespace
}  // namespace DaDor
