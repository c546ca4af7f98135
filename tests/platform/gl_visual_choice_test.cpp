// The X visual a GL window takes: the first GL configuration's (the one SDL
// makes the context on) when that is a depth-24 visual, never a depth-32 one
// with alpha, which a compositing desktop would show through.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/gl_visual_x11.h"

namespace zorbe_test {
namespace {

using platform::GlVisualCandidate;

TEST(GlVisualChoice, TakesTheFirstConfigurationOnlyWhenItsVisualIsOpaque) {
  const GlVisualCandidate deep{0x21, 32, 8, 24}, plain{0x42, 24, 8, 24}, plainNoAlpha{0x43, 24, 0, 24},
      deepNoAlpha{0x22, 32, 0, 24};
  struct Case {
    const char* what;
    std::vector<GlVisualCandidate> withAlpha, withoutAlpha;
    unsigned long visual;
    bool askAlpha;
  } cases[] = {
      {"the first with alpha is depth 24", {plain, deep}, {plainNoAlpha}, 0x42, true},
      {"the first with alpha is depth 32: no alpha, the first without",
       {deep, plain},
       {plainNoAlpha, deep},
       0x43,
       false},
      {"both firsts are depth 32: nothing chosen, no alpha", {deep, plain}, {deepNoAlpha, plainNoAlpha}, 0, false},
      {"none with alpha", {}, {plainNoAlpha}, 0x43, false},
      {"none at all", {}, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::GlVisualChoice choice = platform::chooseOpaqueGlVisual(c.withAlpha, c.withoutAlpha);
    EXPECT_EQ(choice.visualId, c.visual);
    EXPECT_EQ(choice.askAlpha, c.askAlpha);
  }
}

}  // namespace
}  // namespace zorbe_test
