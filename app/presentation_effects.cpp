// The presentation factory's meters, glass mode, item screen, medal banner
// and staff roll.
#include "adv/effect_controller.h"
#include "adv/otokogi_meter.h"
#include "adv/scene_effects.h"
#include "adv/ssg_item_screen.h"
#include "adv/staff_roll.h"
#include "adv/vibe_meter.h"
#include "app/presentation_factory.h"

// A new controller is made on each call and the factory keeps no pointer to it, so its lifetime is
// up to whoever receives it.
Task* AdvScenePresentation::CreateEffectController() { return new CAdvEffectControler(); }

// The path handed over is the one set at the time of the call, so SetLayoutPath has to come first;
// a default-constructed factory passes an empty string.
AdvVibeMeter* AdvScenePresentation::CreateVibeMeter(AdvScriptLink& link) { return NewVibeMeter(link, layoutPath_); }

AdvOtokogiMeter* AdvScenePresentation::CreateOtokogiMeter(AdvScriptLink& link) {
  return NewOtokogiMeter(link, layoutPath_);
}

AdvGlass* AdvScenePresentation::CreateGlass(GameStateBlock& block) { return new CAdvEffectSynesthesiaGlass(block); }

// The address of a reference is passed, so the screen's link is never null.
AdvItemScreen* AdvScenePresentation::CreateItemScreen(AdvScriptLink& link) { return new CAdvEffectSSGItem(&link); }

Task* AdvScenePresentation::CreateItemNotice(int kind, int existing, const std::string& nameSjis) {
  return NewItemNotice(kind, existing, nameSjis);
}

Task* AdvScenePresentation::CreateMedalBanner(int medal) { return NewMedalBanner(medal, layoutPath_); }

AdvStaffRoll* AdvScenePresentation::CreateStaffRoll() { return new CStaffRoll(); }
