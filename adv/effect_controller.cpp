/*
 * Gives the scene effects their common pause and freeze tests, random generator, shared sprites
 * and colour packing. The sprites sit in one table, filled on first request, so effects asking for
 * the same material get the same object.
 */
#include "adv/effect_controller.h"

#include <array>

#include "engine/main.h"
#include "engine/materials.h"
#include "media_objects/engine_media.h"
#include "media_objects/sprite.h"

bool EffectsPaused() { return TheMain && TheMain->SystemScreenOpen != 0; }
bool EffectsFrozen() { return TheMain && TheMain->FreezeCounter > 0; }

CRand& EffectRand() {
  if (TheMain) return TheMain->Rand;
  static CRand own;
  return own;
}

namespace {

struct MaterialSlot {
  CSprite* cached = nullptr;
};
// Indexed by the EffectMaterial value itself, so a new value needs a larger size here and in the
// array of empty sprites.
std::array<MaterialSlot, 5> g_materials;

int MaterialIndex(EffectMaterial which) {
  switch (which) {
    case EffectMaterial::Star: return CMaterials::Star;
    case EffectMaterial::SmallFlash: return CMaterials::ClickFlash;
    case EffectMaterial::Explosion: return CMaterials::Explosion;
    case EffectMaterial::Glow: return CMaterials::Glow;
    case EffectMaterial::Fire: return CMaterials::Fire;
  }
  return CMaterials::Star;
}

}  // namespace

CSprite* EffectMaterialSprite(EffectMaterial which) {
  MaterialSlot& slot = g_materials[static_cast<size_t>(which)];
  if (!slot.cached) {
    CSpriteHandler& cache = TheMediaObjects().Sprites();
    const int entry = cache.Acquire(CMaterials::SpriteFile(MaterialIndex(which)), {.motionOption = 1, .loop = true});
    slot.cached = cache.Get(entry);
    if (!slot.cached) {
      // The cache is full: a sprite of our own that draws nothing.
      static std::array<CSprite, 5> empty;
      // The empty sprite is remembered too, so later calls return it without asking the cache
      // again.
      slot.cached = &empty[static_cast<size_t>(which)];
    }
  }
  return slot.cached;
}

bool HasCurrentMotion(const CSprite& sprite) {
  return sprite.Kind() == kSpriteProfile && sprite.Motion(sprite.CurrentMotionIndex()) != nullptr;
}

bool IsMotionPastEnd(const CSprite& sprite, int frame) {
  if (sprite.Kind() == kSpriteSkeleton) return false;
  const CSpriteMotion* motion = sprite.Motion(sprite.CurrentMotionIndex());
  // The end frame still belongs to the motion: with an end of 30, frame 30 gives false and 31
  // gives true.
  return motion && frame > motion->EndFrame();
}

uint32_t EffectColour(int red, int green, int blue) {
  // Clamping keeps a channel from spilling into its neighbour: (300, -5, 16) gives 0xFFFF0010.
  auto c = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | c(red) << 16 | c(green) << 8 | c(blue);
}
