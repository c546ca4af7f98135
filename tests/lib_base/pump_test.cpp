/*
 * Exercises the message pump and the window activation rules through a probe module whose
 * callbacks append words to the shared list g_seen. A typical test calls Start(), queues events on
 * the fixture's event source, runs the pump and then reads which words came and in what order.
 * Where a test compares the complete list it clears g_seen after Start(), so that only the step
 * under test is counted. Time comes from the fixture's clock, which lets a test post an event for
 * a later moment and measure how long the pump held the program.
 */
#include "lib/base/pump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib_base/library_fixture.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// At file scope because the module callbacks are plain functions with no context argument to carry
// a list.
std::vector<std::string> g_seen;

int Housekeeping() {
  g_seen.push_back("housekeeping");
  return 0;
}
int FrameUpdate() {
  g_seen.push_back("frame");
  return 0;
}
// The words name both arguments: (0, 1) appends "pause window" and (1, 0) appends "resume full".
void Activation(int active, int windowMode) {
  g_seen.push_back(std::string(active ? "resume" : "pause") + (windowMode ? " window" : " full"));
}
int StartOk() { return 0; }

class PumpTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    g_seen.clear();
    LibraryModule sound{"sound-probe", kStageSound,  0,           kEndSound, StartOk,
                        StartOk,       Housekeeping, FrameUpdate, Activation};
    ASSERT_EQ(Library_RegisterModule(&sound), 0);
  }
  // The probe is taken out by name after the library is down, so that the next SetUp can register
  // the same name afresh.
  void TearDown() override {
    LibraryTest::TearDown();
    Library_UnregisterModule("sound-probe");
  }
  int Count(const std::string& what) { return static_cast<int>(std::count(g_seen.begin(), g_seen.end(), what)); }
};

TEST_F(PumpTest, HousekeepingRunsEveryPumpInOrder) {
  Start();
  g_seen.clear();
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"housekeeping", "frame"}));
}

TEST_F(PumpTest, RunningWhileInactiveReturnsAfterDraining) {
  Window_SetRunWhileInactive(1);
  Start();
  events.pushActivation(false, false);
  uint32_t before = clock.milliseconds();
  EXPECT_EQ(DaDor::Library_PumpMessages(), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 0);
  EXPECT_EQ(clock.milliseconds(), before) << "no sleeping";
  // While running inactive, nothing is paused in window mode.
  EXPECT_EQ(Count("pause window"), 0);
}

TEST_F(PumpTest, InactiveWindowKeepsTheProgramInThePump) {
  Start();
  events.pushActivation(false, false);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 0);
  EXPECT_EQ(Count("pause window"), 1);
  uint32_t start = clock.milliseconds();
  // The activation is due 500 ms ahead, so the pump has to keep passing time and polling before it
  // can return.
  events.pushActivation(true, false, start + 500);
  g_seen.clear();
  EXPECT_EQ(DaDor::Library_PumpMessages(), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 1);
  // It slept 1 + 24 ms per pass until the activation arrived.
  EXPECT_GE(clock.milliseconds(), start + 500);
  EXPECT_LT(clock.milliseconds(), start + 500 + 60);
  // At 25 ms a pass, 500 ms hold 20 passes: housekeeping goes on while the program is held in the
  // pump.
  EXPECT_GE(Count("housekeeping"), 500 / 25);
  EXPECT_EQ(Count("resume window"), 1);
}

TEST_F(PumpTest, ActivationInsideThePumpIsDeferredToItsEnd) {
  Start();
  events.pushActivation(false, false);
  g_seen.clear();
  Frame();
  // The pause came after the drain, before the per-pump housekeeping.
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front(), "pause window");
  EXPECT_EQ(Pump_State().queueCount, 0);
  // Outside the pump a change is handled at once.
  g_seen.clear();
  Window_QueueActivation(1, 0, 0, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"resume window"}));
  EXPECT_EQ(Window_GetActiveFlag(), 1);
}

TEST_F(PumpTest, MinimizedActivationCountsAsInactive) {
  Window_SetRunWhileInactive(1);
  Start();
  // The state sits in the low half and the minimised mark above it, as in the Win32 WM_ACTIVATE
  // parameter: 0x10001 is inactive although its low half is 1, while a plain 2 is active.
  EXPECT_EQ(Window_ProcessActivation(1 | 0x10000, 0, 0, 0), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 0);
  EXPECT_EQ(Window_ProcessActivation(2, 0, 0, 0), 0);
  EXPECT_EQ(Window_GetActiveFlag(), 1);
  // The same state again changes nothing.
  g_seen.clear();
  Window_ProcessActivation(1, 0, 0, 0);
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(PumpTest, FullScreenDeactivationPausesAndResumes) {
  // Running while inactive spares only window mode from the pause; in full screen the modules are
  // still paused.
  Window_SetRunWhileInactive(1);
  ChangeWindowMode(0);
  Start();
  g_seen.clear();
  Window_ProcessActivation(0, 0, 0, 0);
  Window_ProcessActivation(1, 0, 0, 0);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"pause full", "resume full"}));
}

TEST_F(PumpTest, FullQueueProcessesAtOnce) {
  Start();
  PumpState& p = Pump_State();
  // Set by hand so that the calls below are deferred as if they came from inside the pump.
  p.inPump = 1;
  for (int i = 0; i < kActivationQueueSize - 1; ++i) Window_QueueActivation(i & 1, 0, 0, 0);
  EXPECT_EQ(p.queueCount, kActivationQueueSize - 1);
  int before = Window_GetActiveFlag();
  // The queue is full at one entry less than its size. Asking for the opposite of the current flag
  // makes it visible that this change was handled at once and not dropped.
  Window_QueueActivation(before ? 0 : 1, 0, 0, 0);
  EXPECT_EQ(p.queueCount, kActivationQueueSize - 1);
  EXPECT_NE(Window_GetActiveFlag(), before);
  p.inPump = 0;
  Frame();
  EXPECT_EQ(p.queueCount, 0);
}

TEST_F(PumpTest, PumpInsideTextInputProcessingReturnsAtOnce) {
  Start();
  // With the guard up the core answers 0 before it polls, so the close event stays pending until
  // the guard is lowered and Frame() reads it.
  Pump_State().reentryGuard = 1;
  events.pushClose();
  int polls = events.polls;
  EXPECT_EQ(System_PumpMessagesCore(), 0);
  EXPECT_EQ(events.polls, polls);
  EXPECT_EQ(events.pending(), 1u);
  Pump_State().reentryGuard = 0;
  EXPECT_EQ(Frame(), -1);
}

TEST_F(PumpTest, WaitWhileInactiveReturnsWhenActive) {
  Start();
  events.pushActivation(false, false);
  Frame();
  ASSERT_EQ(Window_ShouldWaitInactive(), 1);
  events.pushActivation(true, false, clock.milliseconds() + 100);
  Window_WaitWhileInactive();
  EXPECT_EQ(Window_GetActiveFlag(), 1);
  EXPECT_EQ(Window_ShouldWaitInactive(), 0);
  // A program that runs while inactive never waits.
  Window_SetRunWhileInactive(1);
  EXPECT_EQ(Window_ShouldWaitInactive(), 0);
}

TEST_F(PumpTest, CloseWhileInactiveEndsTheWait) {
  Start();
  events.pushActivation(false, false);
  Frame();
  // No activation ever comes here; the end flag alone has to break the wait.
  events.pushClose(clock.milliseconds() + 50);
  Window_WaitWhileInactive();
  EXPECT_EQ(Pump_State().endFlag, 1);
  EXPECT_EQ(Frame(), -1);
}

TEST_F(PumpTest, WithoutAWindowThePumpReportsTheEndFlag) {
  EXPECT_EQ(System_PumpMessagesCore(), 0);
  Pump_SetEnd();
  EXPECT_EQ(System_PumpMessagesCore(), -1);
}

}  // namespace
}  // namespace zorbe_test
