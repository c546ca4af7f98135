// The device operation table: selector 0 answers without a back end, the
// other selectors reach their back end with the caller's arguments, and the
// rows that differ between the interfaces keep their own answers.
#include "lib/graphics/device.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/graphics/null_backend.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor {
namespace {

// Namespace-scope count, so that StartTimer, installed as the present timer hook, can report to
// the test. It is set to 0 before the first call that is measured.
int g_timerStarts = 0;
int StartTimer() {
  ++g_timerStarts;
  return 0;
}
// Raised once by each run of ReleaseModes, the hook for freeing the display mode list.
int g_modeListReleases = 0;
void ReleaseModes() { ++g_modeListReleases; }

// With selector 0 most rows answer 0 as if they had worked, and four answer -2. An empty slot 1 or
// 2 answers differently: drawing and creating fail there with -1.
TEST(GraphicsDevice, SelectorZeroAnswersWithoutABackEnd) {
  // Stops the test at once when another slot is selected, since the answers below hold for
  // selector 0. Tests that move the selector must therefore not leave it moved.
  ASSERT_EQ(GraphicsApiSelector, 0);
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(GraphicsDevice_CreateTextures(nullptr, 0), 0);
  // The null rectangle and images do no harm here, because no back end receives them.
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

// The timer count goes 0, 0, 1 for targets -2 and -4 without a device, then 1, 2 with one. So the
// choice of starting the timer depends on the target and not on the selected slot.
TEST(GraphicsDevice, EveryDeviceStartsThePresentTimerForTheFrontScreenOnly) {
  GraphicsDevice_SetPresentTimerHook(StartTimer);
  g_timerStarts = 0;
  EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-2), 0);
  EXPECT_EQ(g_timerStarts, 0);
  EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-4), 0);
  EXPECT_EQ(g_timerStarts, 1);
  {
    // A device's front screen shows by itself too, from the same timer.
    FakeGraphicsDevice dev(2);
    EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-2), 0);
    EXPECT_EQ(g_timerStarts, 1);
    EXPECT_EQ(GraphicsDevice_NotifyDrawTargetScreen(-4), 0);
    EXPECT_EQ(g_timerStarts, 2);
    // The device is told of both targets, although only -4 started the timer: passing the call on
    // and starting the timer are separate steps.
    EXPECT_EQ(dev.Count("NotifyDrawTargetScreen"), 2);
  }
  // The hook is global, so it is taken out again before other tests make the same calls.
  GraphicsDevice_SetPresentTimerHook(nullptr);
}

// The dialog-box mode goes to the active device when it can lose itself.
TEST(GraphicsDevice, DialogBoxModeReachesOnlyADeviceThatCanLoseItself) {
  // Each call below returns 0 whether or not the device is asked, so only the fake's call count
  // tells the cases apart: 0 while the slot is not selected, 1 once it is, and still 1 after the
  // capability is withdrawn.
  FakeGraphicsDevice losable(1);
  // Making the fake also selected its slot. Going back to the software slot leaves a device that
  // is registered but not active.
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  EXPECT_EQ(GraphicsDevice_SetDialogBoxMode(1), 0);
  EXPECT_EQ(losable.Count("SetDialogBoxMode"), 0);
  GraphicsDevice_SelectSlot(DeviceSlot::Fallback);
  EXPECT_EQ(GraphicsDevice_SetDialogBoxMode(1), 0);
  EXPECT_EQ(losable.Count("SetDialogBoxMode"), 1);
  // Starts from the fake's own capabilities and clears one field, so that deviceLoss alone
  // explains the change in the last call.
  GraphicsDeviceCaps caps = losable.caps;
  caps.deviceLoss = 0;
  GraphicsDevice_PublishCapabilities(DeviceSlot::Fallback, caps);
  EXPECT_EQ(GraphicsDevice_SetDialogBoxMode(0), 0);
  EXPECT_EQ(losable.Count("SetDialogBoxMode"), 1);
}

// Both slots hold a back end at the same time, so a call sent to the wrong one shows up in the
// other fake's count.
TEST(GraphicsDevice, CallsReachTheSelectedBackEndWithTheirArguments) {
  FakeGraphicsDevice d3d9(1);
  FakeGraphicsDevice d3d11(2);  // selector now 2
  EXPECT_EQ(GraphicsDevice_RenderBoxFilled(1, 2, 3, 4, 0xFF00FF00u), 0);
  ASSERT_EQ(d3d11.Count("RenderBoxFilled"), 1);
  // The colour has its top bit set and is compared as a 64-bit value: 0xFF00FF00 must stay
  // positive, and a sign-extended copy would not match.
  EXPECT_EQ(d3d11.Last("RenderBoxFilled")->args, (std::vector<int64_t>{1, 2, 3, 4, 0xFF00FF00u}));
  EXPECT_EQ(d3d9.Count("RenderBoxFilled"), 0);
  EXPECT_EQ(GraphicsDevice_UpdateShadowMapParams(), 7);  // the entry's own result
  // Writing the selector directly is enough to redirect the calls, as both back ends are still
  // registered.
  GraphicsApiSelector = 1;
  EXPECT_EQ(GraphicsDevice_FlushBatch(1), 0);
  EXPECT_EQ(d3d9.Count("FlushBatch"), 1);
  EXPECT_EQ(d3d9.Last("FlushBatch")->args[0], 1);
  // 300 is the fake's answer. An empty slot would give 0, so this also shows that slot 1 was
  // really asked.
  EXPECT_EQ(GraphicsDevice_GetShaderVersion(), 300);
  // Puts back the value the second fake had set, before both fakes go out of scope.
  GraphicsApiSelector = 2;
}

// What exists for one kind of device only is asked of the active device
// when its published capabilities say it has it, whichever slot it sits in.
TEST(GraphicsDevice, RowsForOneKindOfDeviceFollowTheCapabilities) {
  FakeGraphicsDevice device(2);
  // One operation with the capability that guards it. The member pointer lets a single loop switch
  // any of these fields, and the lambdas capture nothing, so they convert to plain function
  // pointers.
  struct Row {
    const char* op;
    int (*call)();
    int32_t GraphicsDeviceCaps::*cap;
    int without;  // the answer without the capability
  };
  // The answer without the capability is not uniform: releases and refreshes mostly give 0, but
  // ReleaseShaderConstBuffer gives -1, as do most of the 3D state rows. A new row needs its own
  // value here.
  const Row rows[] = {
      {"CheckDrawTarget", [] { return GraphicsDevice_CheckDrawTarget(5, nullptr); },
       &GraphicsDeviceCaps::drawTargetLimits, 0},
      {"CopyMovieYuvToGraph", [] { return GraphicsDevice_CopyMovieYuvToGraph(nullptr, nullptr, nullptr); },
       &GraphicsDeviceCaps::movieYuvSurface, 0},
      {"RefreshShaderSelection", [] { return GraphicsDevice_RefreshShaderSelection(); },
       &GraphicsDeviceCaps::shaderSelectionRefresh, 0},
      {"ReleaseShaderConstBuffer", [] { return GraphicsDevice_ReleaseShaderConstBuffer(nullptr); },
       &GraphicsDeviceCaps::constantBuffers, -1},
      {"CheckDeviceLost", [] { return GraphicsDevice_CheckDeviceLost(); }, &GraphicsDeviceCaps::deviceLoss, 0},
      {"ReleaseTransferCaches", [] { return GraphicsDevice_ReleaseTransferCaches(); },
       &GraphicsDeviceCaps::transferCaches, 0},
      {"ReleaseIdleTransferCaches", [] { return GraphicsDevice_ReleaseIdleTransferCaches(); },
       &GraphicsDeviceCaps::transferCaches, 0},
      {"SetVertexBufferData", [] { return GraphicsDevice_SetVertexBufferData(nullptr, 0, nullptr, 1); },
       &GraphicsDeviceCaps::deviceBuffers, 0},
      {"SetIndexBufferData", [] { return GraphicsDevice_SetIndexBufferData(nullptr, 0, nullptr, 1); },
       &GraphicsDeviceCaps::deviceBuffers, 0},
      {"ReleaseBufferHandle", [] { return GraphicsDevice_ReleaseBufferHandle(nullptr); },
       &GraphicsDeviceCaps::deviceBuffers, 0},
      // The 3D state: without it, the answers of a slot without a device.
      {"ApplyDepthTarget", [] { return GraphicsDevice_ApplyDepthTarget(); }, &GraphicsDeviceCaps::draws3D, -1},
      {"ApplyFogColor", [] { return GraphicsDevice_ApplyFogColor(0x102030); }, &GraphicsDeviceCaps::draws3D, -1},
      {"ReapplyFogSwitch", [] { return GraphicsDevice_ReapplyFogSwitch(); }, &GraphicsDeviceCaps::draws3D, 0},
      {"SetWorldMatrix", [] { return GraphicsDevice_SetWorldMatrix(nullptr); }, &GraphicsDeviceCaps::draws3D, -1},
      {"ApplyLightParams", [] { return GraphicsDevice_ApplyLightParams(0, nullptr); }, &GraphicsDeviceCaps::draws3D,
       -1},
      {"UpdateShadowMapParams", [] { return GraphicsDevice_UpdateShadowMapParams(); }, &GraphicsDeviceCaps::draws3D,
       -1},
      {"ReleaseShadowMap", [] { return GraphicsDevice_ReleaseShadowMap(nullptr); }, &GraphicsDeviceCaps::draws3D, 0},
  };
  // The loop expects 7 from the device in every row, a value that cannot be confused with the
  // table's own 0 or -1. The rows not named here, such as CheckDeviceLost and
  // UpdateShadowMapParams, rely on the fake answering 7 unprompted.
  for (const char* op : {"CheckDrawTarget", "CopyMovieYuvToGraph", "SetVertexBufferData", "SetIndexBufferData",
                         "ReleaseBufferHandle", "ApplyDepthTarget", "ApplyFogColor", "ReapplyFogSwitch",
                         "SetWorldMatrix", "ApplyLightParams", "ReleaseShadowMap"})
    device.answers[op] = 7;
  for (const Row& row : rows) {
    for (int on = 0; on <= 1; ++on) {
      // A fresh copy for each pass, so a capability switched off for one row does not stay off for
      // the next.
      GraphicsDeviceCaps caps = device.caps;
      caps.*row.cap = on;
      GraphicsDevice_PublishCapabilities(DeviceSlot::Primary, caps);
      // Emptying the record makes the call count equal to the switch: 0 with the capability off, 1
      // with it on.
      device.ClearCalls();
      EXPECT_EQ(row.call(), on ? 7 : row.without) << row.op << " on=" << on;
      EXPECT_EQ(device.Count(row.op), on) << row.op << " on=" << on;
    }
  }
  // The software slot answers without a device whatever was published.
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  // Differs from the row above for a device without deviceLoss, which answers 0. The next line
  // differs too: 0 here, -1 from a device without constantBuffers.
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), -2);
  EXPECT_EQ(GraphicsDevice_ReleaseShaderConstBuffer(nullptr), 0);
}

// No slot is selected here, so the hook has to run under whichever selector is current, and
// exactly once for the one call.
TEST(GraphicsDevice, TerminateShadersFreesTheDisplayModeListWhateverTheSelector) {
  GraphicsDevice_SetDisplayModeListReleaseHook(ReleaseModes);
  g_modeListReleases = 0;
  EXPECT_EQ(GraphicsDevice_TerminateShaders(), 0);
  EXPECT_EQ(g_modeListReleases, 1);
  GraphicsDevice_SetDisplayModeListReleaseHook(nullptr);
}

// Slot 1 is selected while empty. Operations that should have done something fail with -1, while
// queries give 0, so a caller can ask about readiness or the shader version without treating the
// answer as an error.
TEST(GraphicsDevice, ABackEndWithoutDeviceFailsOperationsAndAnswersQueries) {
  // Relies on earlier fakes for slot 1 having been taken out of the table; one left behind would
  // answer in place of the empty slot.
  GraphicsApiSelector = 1;  // nothing registered for it
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(GraphicsDevice_CreateTextures(nullptr, 0), -1);
  EXPECT_EQ(GraphicsDevice_RenderLine(0, 0, 1, 1, 0), -1);
  EXPECT_EQ(GraphicsDevice_GetShaderVersion(), 0);
  // Back to 0, the selector that the first test asserts before it checks anything.
  GraphicsApiSelector = 0;
}

// Runs one buffer through its life: reserve 16 bytes, grow to 100000, ask for less, then free. The
// valid index is 1; 3 and -1 are refused.
TEST(GraphicsDevice, WorkBuffersGrowKeepTheirContentsAndRefuseBadIndexes) {
  ASSERT_EQ(Graphics_ReserveWorkBuffer(1, 16), 0);
  // Fills exactly the 16 reserved bytes. memcpy leaves out the literal's terminating zero, which
  // would be a seventeenth byte.
  std::memcpy(Graphics_GetWorkBuffer(1), "0123456789abcdef", 16);
  ASSERT_EQ(Graphics_ReserveWorkBuffer(1, 100000), 0);
  // The pointer is fetched again after growing, because the larger buffer may lie at another
  // address.
  EXPECT_EQ(std::memcmp(Graphics_GetWorkBuffer(1), "0123456789abcdef", 16), 0);
  // At least the size asked for, not exactly that size, so the buffer may be rounded up.
  EXPECT_GE(Graphics_GetWorkBufferSize(1), 100000u);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(1, 8), 0);  // never shrinks
  EXPECT_GE(Graphics_GetWorkBufferSize(1), 100000u);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(3, 8), -1);
  EXPECT_EQ(Graphics_ReserveWorkBuffer(-1, 8), -1);
  Graphics_FreeWorkBuffers();
  // Freeing resets pointer and size together, so a caller never sees a size without memory behind
  // it.
  EXPECT_EQ(Graphics_GetWorkBuffer(1), nullptr);
  EXPECT_EQ(Graphics_GetWorkBufferSize(1), 0u);
}

// Every row with two or more values hands them to the back end in its
// parameter record; a value in the wrong field shows here. The fake records
// each record's integer fields in order (pointers as 1 / 0).
TEST(GraphicsDevice, EveryRowFillsItsParameterRecordInOrder) {
  FakeGraphicsDevice dev(2);
  GRAPHRECORD dest{};
  // A recognisable handle: rows that record the graph's handle show 77, while rows that record
  // only whether a graph was given show 1.
  dest.header.handle = 77;
  const GraphRect rect{1, 2, 3, 4};
  BASEIMAGE out{};
  // The corner arrays hold only zeros because the fake notes just that the pointer is not null.
  int32_t corners[8] = {};
  float cornersF[8] = {};
  const int32_t blendValues[16] = {};
  // All lambdas share one signature so that they fit a single function pointer type. Each uses the
  // few arguments it needs and leaves the rest unnamed.
  struct Row {
    const char* op;
    int (*call)(GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*);
    std::vector<int64_t> args;
  };
  const Row rows[] = {
      {"CopyToGraph",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // The numbers 5 to 15 are all different, so any two fields exchanged change the recorded
         // list. The null pointer after the graph has no entry in it.
         return GraphicsDevice_CopyToGraph(d, nullptr, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
       },
       {77, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
      {"MapDrawTarget",
       [](GRAPHRECORD* d, const GraphRect* r, BASEIMAGE* o, int32_t*, float*, const int32_t*) {
         (void)d;  // no graph: the fake maps nothing
         // The rectangle is recorded as its four edges, followed by -2, 3 and 4. The output image,
         // the null pointer and the two closing zeros are not in the expected list.
         return GraphicsDevice_MapDrawTarget(r, o, -2, nullptr, 3, 4, 0, 0);
       },
       {1, 2, 3, 4, -2, 3, 4}},
      {"FillGraph",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_FillGraph(d, 10, 20, 30, 40, 1);
       },
       {77, 10, 20, 30, 40, 1}},
      {"GetDotColor",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // The colour is cast only to fit the shared signature; the loop drops the result.
         return static_cast<int>(GraphicsDevice_GetDotColor(8, 9));
       },
       {8, 9}},
      {"RenderGraph",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // The float position is left out of the expected list. After 3 and 4 come 1 for the
         // graph, 0 for the null pointer, then the two flags.
         return GraphicsDevice_RenderGraph(3, 4, 3.0f, 4.0f, d, nullptr, 1, 0);
       },
       {3, 4, 1, 0, 1, 0}},
      {"RenderGraphStretched",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // Here the null pointer comes before the graph, the reverse of RenderGraph, so the
         // expected pair is 0, 1 and not 1, 0.
         return GraphicsDevice_RenderGraphStretched(1, 2, 3, 4, 1, 2, 3, 4, nullptr, d, 0, 1);
       },
       {1, 2, 3, 4, 0, 1, 0, 1}},
      {"RenderGraphRotated",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_RenderGraphRotated(5, 6, 5, 6, 1.0, 0.5, d, nullptr, 1, 1, 0);
       },
       {5, 6, 1, 0, 1, 1, 0}},
      {"RenderGraphQuad",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t* c, float*, const int32_t*) {
         // Corners and graph are given and the next pointer is null, hence 1, 1, 0 before the two
         // plain values. The float variant below passes no graph, so its list has 0 in that place.
         return GraphicsDevice_RenderGraphQuad(c, d, nullptr, 1, 2);
       },
       {1, 1, 0, 1, 2}},
      {"RenderGraphQuadF",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float* c, const int32_t*) {
         return GraphicsDevice_RenderGraphQuadF(c, nullptr, nullptr, 0, 3);
       },
       {1, 0, 0, 0, 3}},
      {"RenderPrimitiveBatch",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_RenderPrimitiveBatch(nullptr, 6, 4, d, 1);
       },
       {6, 4, 1, 1}},
      {"RenderBoxOutline",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // As with the filled box, the colour must arrive unsigned: its top bit is set and the
         // expected value is positive.
         return GraphicsDevice_RenderBoxOutline(1, 2, 3, 4, 0xFF102030u);
       },
       {1, 2, 3, 4, 0xFF102030u}},
      {"RenderLine",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_RenderLine(4, 3, 2, 1, 5u);
       },
       {4, 3, 2, 1, 5}},
      {"RenderCircle",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_RenderCircle(10, 11, 12, 13u, 1);
       },
       {10, 11, 12, 13, 1}},
      {"RenderCircleThick",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_RenderCircleThick(10, 11, 12, 13u, 4);
       },
       {10, 11, 12, 13, 4}},
      {"SetDrawTarget",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // Four pointers in a row, only the first of them set. The 1 must come first among them,
         // which shows whether the graph landed in its own field.
         return GraphicsDevice_SetDrawTarget(9, 2, 3, d, nullptr, nullptr, nullptr);
       },
       {9, 2, 3, 1, 0, 0, 0}},
      {"SetRenderTargetSlot",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_SetRenderTargetSlot(1, 2, 3, 4);
       },
       {1, 2, 3, 4}},
      {"ApplyBlendGraph",
       [](GRAPHRECORD* d, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t* v) {
         // The list of blend values is passed but has no entry in the expected arguments; this row
         // checks the graph and the number 2 only.
         return GraphicsDevice_ApplyBlendGraph(d, 2, v);
       },
       {1, 2}},
      {"ApplyFogRange",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         // Both distances are whole numbers, so they compare exactly after the fake has stored
         // them as integers.
         return GraphicsDevice_ApplyFogRange(10.0f, 200.0f);
       },
       {10, 200}},
      {"SetTextureTransform",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_SetTextureTransform(1, nullptr, 3);
       },
       {1, 0, 3}},
      {"ApplyLightSwitch",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_ApplyLightSwitch(2, 1);
       },
       {2, 1}},
      {"SetShadowMapSlot",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*, const int32_t*) {
         return GraphicsDevice_SetShadowMapSlot(2, 0);
       },
       {2, 0}},
      {"CreateShader",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*,
          const int32_t*) { return GraphicsDevice_CreateShader(4, 1, nullptr, 64, 9, 1); },
       {4, 1, 0, 64, 9, 1}},
      {"SetVertexBufferData",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*,
          const int32_t*) { return GraphicsDevice_SetVertexBufferData(nullptr, 3, nullptr, 12); },
       {3, 12}},
      {"SetIndexBufferData",
       [](GRAPHRECORD*, const GraphRect*, BASEIMAGE*, int32_t*, float*,
          const int32_t*) { return GraphicsDevice_SetIndexBufferData(nullptr, 5, nullptr, 6); },
       {5, 6}},
  };
  // One fake serves every row, so its record is emptied before each call. What the call returns is
  // ignored, as only the recorded arguments matter here.
  for (const Row& row : rows) {
    dev.ClearCalls();
    row.call(&dest, &rect, &out, corners, cornersF, blendValues);
    // Must be an assertion that stops the test: the next line dereferences the last recorded call,
    // which has to exist.
    ASSERT_EQ(dev.Count(row.op), 1) << row.op;
    EXPECT_EQ(dev.Last(row.op)->args, row.args) << row.op;
  }
}

TEST(GraphicsDevice, TransferAndConvertRecordsCarryTheirFields) {
  FakeGraphicsDevice dev(1);
  dev.transferAnswer = 5;  // stop before the upload: no graph behind handle 12
  const GraphRect rect{1, 2, 3, 4};
  // The 5 set on the fake comes back unchanged, so the back end's result reaches the caller. The
  // two null images have no entry in the recorded list.
  EXPECT_EQ(GraphicsDevice_TransferImage(&rect, 5, 6, 12, nullptr, nullptr, 1, 1, 0, 1), 5);
  EXPECT_EQ(dev.Last("TransferImage")->args, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 12, 1, 1, 0, 1}));
  // The answer reaches the caller's pointers; null pointers are allowed.
  int convertImage = -1, convertAlpha = -1;
  // The two results start at -1, so a written 0 can be told from an untouched variable. Input 3
  // gives 1 and input 0 gives 0; in the second call 5 gives 1 as well.
  EXPECT_EQ(GraphicsDevice_CheckImageConvert(nullptr, 3, &convertImage, 0, &convertAlpha), 0);
  EXPECT_EQ(convertImage, 1);
  EXPECT_EQ(convertAlpha, 0);
  EXPECT_EQ(GraphicsDevice_CheckImageConvert(nullptr, 0, nullptr, 5, &convertAlpha), 0);
  EXPECT_EQ(convertAlpha, 1);
  // The software slot leaves them as they were.
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  // Set back to -1 because the calls above wrote to both; otherwise an untouched variable could
  // not be recognised.
  convertImage = convertAlpha = -1;
  EXPECT_EQ(GraphicsDevice_CheckImageConvert(nullptr, 3, &convertImage, 3, &convertAlpha), 0);
  EXPECT_EQ(convertImage, -1);
  EXPECT_EQ(convertAlpha, -1);
}

// A back end registered in parts: each concern reaches its own object, and a
// part left null answers as a slot without a device.
TEST(GraphicsDevice, ABackEndInPartsRoutesEachConcernToItsPart) {
  // Both fakes are made for slot 2, and the parts set below then replace whatever their
  // construction registered there. Two objects are needed so that a call sent to the wrong part is
  // counted in the wrong fake.
  FakeGraphicsDevice textures(2);
  FakeGraphicsDevice drawing(2);
  GraphicsBackendParts parts{};
  parts.textures = &textures;
  parts.draw = &drawing;
  // Drawing and state may be the same object: the table routes by part and does not need a
  // separate object for each.
  parts.state = &drawing;
  ASSERT_EQ(GraphicsDevice_SetBackendParts(DeviceSlot::Primary, parts), 0);
  // Different answers, 3 and 4, show that each call returns its own operation's result even though
  // one object serves both.
  drawing.answers["RenderLine"] = 3;
  drawing.answers["ApplyDrawArea"] = 4;
  EXPECT_EQ(GraphicsDevice_RenderLine(0, 0, 4, 4, 0), 3);
  EXPECT_EQ(GraphicsDevice_ApplyDrawArea(), 4);
  textures.answers["GetDotColor"] = 0x123456;
  // Reading a dot belongs to the textures part and not to drawing, so the call count of the
  // drawing fake stays at 0.
  EXPECT_EQ(GraphicsDevice_GetDotColor(1, 2), 0x123456u);
  EXPECT_EQ(drawing.Count("RenderLine"), 1);
  EXPECT_EQ(drawing.Count("ApplyDrawArea"), 1);
  EXPECT_EQ(textures.Count("RenderLine"), 0);
  EXPECT_EQ(drawing.Count("GetDotColor"), 0);
  // Device, filter and shader parts were left null.
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(GraphicsDevice_SetFilterMode(1), -1);
  EXPECT_EQ(GraphicsDevice_CreateShader(1, 0, nullptr, 0, 0, 0), -1);
  // Neither fake was asked for readiness, although both could have answered: a null part is not
  // filled from the parts that were given.
  EXPECT_EQ(textures.Count("IsReady") + drawing.Count("IsReady"), 0);
  const GraphicsBackendParts got = GraphicsDevice_GetBackendParts(DeviceSlot::Primary);
  // Compared as a Draw2DBackend pointer, the type in which the part is held. It shows that the
  // table keeps the caller's object itself, which must therefore outlive its registration.
  EXPECT_EQ(got.draw, static_cast<Draw2DBackend*>(&drawing));
  // The device part was passed as null but reads back as an object, unlike the software slot
  // below, whose draw part stays null.
  EXPECT_NE(got.device, nullptr);
  // The software slot takes no back end.
  EXPECT_EQ(GraphicsDevice_SetBackendParts(DeviceSlot::Software, parts), -1);
  // Valid slot numbers end at 2, so 3 is refused even with a usable back end.
  EXPECT_EQ(GraphicsDevice_SetBackend(3, &textures), -1);
  EXPECT_EQ(GraphicsDevice_GetBackendParts(DeviceSlot::Software).draw, nullptr);
}

// The null back end, registered on its own, is what an empty slot answers.
TEST(GraphicsDevice, TheNullBackEndAnswersAsASlotWithoutDevice) {
  NullGraphicsBackend none;
  ASSERT_EQ(GraphicsDevice_SetBackend(DeviceSlot::Fallback, &none), 0);
  // Registering does not select the slot, so this step is needed before any call reaches the null
  // back end.
  GraphicsDevice_SelectSlot(DeviceSlot::Fallback);
  int convert = 9;
  EXPECT_EQ(GraphicsDevice_CheckImageConvert(nullptr, 3, &convert, 0, nullptr), 0);
  // The 9 is overwritten with 0. The software slot would have left it, so the two ways of having
  // no device differ for callers that read the output.
  EXPECT_EQ(convert, 0);
  EXPECT_EQ(GraphicsDevice_IsReady(), 0);
  EXPECT_EQ(GraphicsDevice_CopyToGraph(nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
  EXPECT_EQ(GraphicsDevice_RenderGraph(0, 0, 0, 0, nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(GraphicsDevice_ReleaseTextures(nullptr), 0);
  // 0 here against -2 from the software slot; the shadow map row below gives -1 where that slot
  // gives -2.
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), 0);
  EXPECT_EQ(GraphicsDevice_UpdateShadowMapParams(), -1);
  EXPECT_EQ(GraphicsDevice_FlushBatch(0), 0);
  // Deselect first, then empty the slot, both before the local back end is destroyed; otherwise
  // the table would go on holding the address of a dead object.
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  GraphicsDevice_SetBackend(DeviceSlot::Fallback, nullptr);
}

// The slot numbers and the blend-mode and format numbers are what callers
// and stored states hold.
static_assert(DeviceSlotNumber(DeviceSlot::Software) == 0 && DeviceSlotNumber(DeviceSlot::Fallback) == 1 &&
              DeviceSlotNumber(DeviceSlot::Primary) == 2);

}  // namespace
}  // namespace DaDor
