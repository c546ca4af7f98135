// The fonts sit above the graphics layer and reach its start-up only through
// the hook slots; the engine fills them where it puts the library's modules
// together. Cutting that wire leaves the game without fonts.
#include <gtest/gtest.h>

#include "engine/interfaces.h"
#include "lib/font/font.h"
#include "lib/graphics/graphics_init.h"

using namespace DaDor;

TEST(ModuleWiring, RegisteringTheModulesInstallsTheFontHooks) {
  const int kinds[] = {GraphicsHookFontInit, GraphicsHookFontTerm, GraphicsHookFontSave, GraphicsHookFontRestore};
  for (int k : kinds) Graphics_SetHook(k, nullptr);
  RegisterLibraryModules();
  EXPECT_EQ(Graphics_GetHook(GraphicsHookFontInit), &Font_Initialize);
  EXPECT_EQ(Graphics_GetHook(GraphicsHookFontTerm), &Font_Terminate);
  EXPECT_NE(Graphics_GetHook(GraphicsHookFontSave), nullptr);
  EXPECT_NE(Graphics_GetHook(GraphicsHookFontRestore), nullptr);
  for (int k : kinds) Graphics_SetHook(k, nullptr);
  Graphics_UnregisterModule();
}
