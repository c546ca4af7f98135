// The presentation factory's meters, glass mode, item screen, medal banner
// and staff roll, with what they read of the system settings file.
#include <tinyxml.h>

#include <cstdio>

#include "adv/effect_controller.h"
#include "adv/otokogi_meter.h"
#include "adv/presentation_factory.h"
#include "adv/scene_effects.h"
#include "adv/ssg_item_screen.h"
#include "adv/staff_roll.h"
#include "adv/vibe_meter.h"
#include "engine/xml_reader.h"
#include "media_objects/text_transcode.h"

namespace {

const char* const kDvsSounds[6] = {"on", "off", "enable", "disable", "over", "click"};
// The order follows the meter's enum: on 0, off 1, up 2, down 3. It has just four sounds, so the
// last two slots stay null.
const char* const kOtokogiSounds[6] = {"on", "off", "up", "down", nullptr, nullptr};

}  // namespace

Task* AdvScenePresentation::CreateEffectController() { return new CAdvEffectControler(); }

AdvVibeMeter* AdvScenePresentation::CreateVibeMeter(AdvScriptLink& link) {
  return new CAdvVibeButton(&link, ReadMeterLayout(layoutPath_, "dvs", kDvsSounds));
}

AdvOtokogiMeter* AdvScenePresentation::CreateOtokogiMeter(AdvScriptLink& link) {
  return new CAdvOtokogiMeter(&link, ReadMeterLayout(layoutPath_, "otokogi", kOtokogiSounds));
}

AdvGlass* AdvScenePresentation::CreateGlass(GameStateBlock& block) { return new CAdvEffectSynesthesiaGlass(block); }

AdvItemScreen* AdvScenePresentation::CreateItemScreen(AdvScriptLink& link) { return new CAdvEffectSSGItem(&link); }

Task* AdvScenePresentation::CreateItemNotice(int kind, int existing, const std::string& nameSjis) {
  if (kind == 2)
    return new CAdvEffectSSGItemView2(800.0f, 220.0f, 100, 80, 32, EffectColour(255, 255, 255), nameSjis,
                                      "parts\\ssg\\itemget_syougen.png");
  // Each notice already present moves the new one down 80 dots: y is 32 for existing = 0, 112 for
  // 1 and 272 for 3. Kind 2 ignores existing and has a fixed place.
  return new CAdvEffectSSGItemView(1280.0f, static_cast<float>(32 + 80 * existing), 80, 10, 16,
                                   EffectColour(160, 44, 55), nameSjis, "parts\\ssg\\item_g_base_over.png");
}

Task* AdvScenePresentation::CreateMedalBanner(int medal) {
  // Callers must expect null: for a number out of range, a settings file that does not load, or a
  // medal without an entry.
  if (medal < 0 || medal >= CGetMedal::kMedalCount) return nullptr;
  // The definition: medalholder > medalNN of the system settings.
  TiXmlDocument doc;
  if (!LoadXmlFile(doc, layoutPath_)) return nullptr;
  const TiXmlElement* holder = doc.FirstChildElement("medalholder");
  char tag[16];
  // Pads to two digits, so medal 7 looks up "medal07".
  std::snprintf(tag, sizeof tag, "medal%02d", medal);
  const TiXmlElement* e = holder ? holder->FirstChildElement(tag) : nullptr;
  if (!e) return nullptr;
  // Attribute gives null when the attribute is absent, and a std::string must not be built from
  // null, hence the empty defaults below. Both pointers belong to doc and are valid only while it
  // lives.
  const char* image = e->Attribute("file");
  const char* title = e->Attribute("title");
  // The title is converted to Shift-JIS first because the literals around it are Shift-JIS bytes;
  // joining it unconverted would mix two encodings in one string.
  const std::string caption =
      "\x81\x75" /* 「 */ + Utf8ToSjisString(title ? title : "") +
      "\x81\x76\x82\xf0\x8e\xe8\x82\xc9\x93\xfc\x82\xea\x82\xdc\x82\xb5\x82\xbd" /* 」を手に入れました */;
  return CGetMedal::Create(medal, image ? image : "", caption);
}

AdvStaffRoll* AdvScenePresentation::CreateStaffRoll() { return new CStaffRoll(); }
