/*
 * Builds the controls of one settings page from its XML layout and keeps them in step with the
 * global configuration. Tables tie each control to its button numbers and to the config value it
 * shows, and BuildControls creates whichever of them the page's XML names. In a frame,
 * UpdateLights first sets the lights from the configuration, then the clicked number goes to
 * UpdateCharacterRows and HandleControlClick, which write the configuration, and UpdateSliders
 * copies moved sliders into it last. The button numbers are the only link between building,
 * lighting and clicking, so a number changed in a table has to change in BuildControls and in the
 * click switch too.
 */
#include "screens/settings_controls.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>

#include "engine/global_config.h"
#include "engine/path_util.h"
#include "engine/text_scan.h"
#include "engine/xml_attributes.h"
#include "media_objects/text_transcode.h"
#include "screens/button_controller.h"
#include "screens/settings_screen.h"

namespace settings {

// A null element, a missing attribute and a token that ParseColorToken answers with 3 all give the
// fallback, which is returned without the byte swap below.
uint32_t ColourAttribute(const TiXmlElement* e, const char* name, uint32_t fallback) {
  const char* s = e ? e->Attribute(name) : nullptr;
  if (!s) return fallback;
  const char* cursor = s;
  int value = 0;
  if (ParseColorToken(&cursor, value) == 3) return fallback;
  const auto u = static_cast<uint32_t>(value);
  // Swaps the lowest and the third byte, keeps the middle one and drops the top one: 0x112233
  // becomes 0x332211. The fallback must already be in this swapped order; 0xFFFFFF reads the same
  // both ways.
  return ((u & 0xFF) << 16) | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

// The names are spelled as byte escapes so that they stay Shift-JIS whatever encoding the source
// is saved in. Any value but 0 gives the second face.
std::string FontFaceName(int fontType) {
  // "ＭＳ ゴシック" and "ＭＳ 明朝"
  return fontType == 0 ? "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e"
                       : "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
}

// The result is 0 or 1 whatever is passed in, so an odd stored value is repaired by the first
// click: 0 - 1 wraps to 1, 1 + 1 wraps to 0, and a stored 5 stepped down gives 4 and so 0.
int NextFontType(int fontType, int step) {
  const int next = fontType + step;
  if (next < 0) return 1;
  if (next > 1) return 0;
  return next;
}

}  // namespace settings

using settings::IntAttribute;
using settings::TextAttribute;

namespace {

// The pad functions in a fixed order: shot, bomb, rapid shot, skip.
int32_t* PadField(CGlobalConfig& c, int function) {
  // Hands out the address of the field, so that Assign can both read and replace it. Any number
  // other than 0 to 2 means the skip button.
  switch (function) {
    case 0: return &c.ShotButton;
    case 1: return &c.BombButton;
    case 2: return &c.RapidShotButton;
    default: return &c.SkipButton;
  }
}

// Exchanges masks, so that four different masks stay four different masks. With shot on 0x10 and
// bomb on 0x20, giving 0x20 to shot moves bomb to 0x10. If no other function holds the mask, only
// the function's own field changes.
void Assign(CGlobalConfig& c, int function, std::initializer_list<int> order, int mask) {
  int32_t* own = PadField(c, function);
  const int32_t old = *own;
  for (int other : order) {
    int32_t* f = PadField(c, other);
    // Only the first holder found is changed, so the order matters when two functions share a
    // mask: the later one keeps it.
    if (*f == mask) {
      *f = old;
      break;
    }
  }
  *own = mask;
}

// The on/off pairs: element, on, off, and the setting they show and set.
struct OnOff {
  const char* Element;
  int On, Off;
  // Lit decides which of the two buttons is lit and Set stores a click. They are separate because
  // the setting isn't always a plain bool and the light may depend on more than the value that is
  // set.
  bool (*Lit)(const CGlobalConfig&);
  void (*Set)(CGlobalConfig&, bool on);
};

// Three rows are not plain bools. User01 is a number, and anything but 1 shows as off. Aero is
// inverted: 0 is on. The dataupload light needs Network and Upload together while its click writes
// Upload alone, so with Network off the "off" button stays lit even after "on" was clicked.
const OnOff kOnOffs[] = {
    {"skipmode", 2, 3, [](const CGlobalConfig& c) { return c.SkipMode; },
     [](CGlobalConfig& c, bool on) { c.SkipMode = on; }},
    {"userflag01", 5, 6, [](const CGlobalConfig& c) { return c.User01 == 1; },
     [](CGlobalConfig& c, bool on) { c.User01 = on ? 1 : 0; }},
    {"autosave", 33, 34, [](const CGlobalConfig& c) { return c.AutoSave; },
     [](CGlobalConfig& c, bool on) { c.AutoSave = on; }},
    {"dialogcheck", 38, 39, [](const CGlobalConfig& c) { return c.DialogCheck; },
     [](CGlobalConfig& c, bool on) { c.DialogCheck = on; }},
    {"dramaticmode", 40, 41, [](const CGlobalConfig& c) { return c.DramaticMode; },
     [](CGlobalConfig& c, bool on) { c.DramaticMode = on; }},
    {"voiceboost", 49, 50, [](const CGlobalConfig& c) { return c.BgmAutoFade; },
     [](CGlobalConfig& c, bool on) { c.BgmAutoFade = on; }},
    {"voicekeep", 51, 52, [](const CGlobalConfig& c) { return c.VoiceKeep; },
     [](CGlobalConfig& c, bool on) { c.VoiceKeep = on; }},
    {"network", 53, 54, [](const CGlobalConfig& c) { return c.Network; },
     [](CGlobalConfig& c, bool on) { c.Network = on; }},
    {"gamepad", 55, 56, [](const CGlobalConfig& c) { return c.PadEnable; },
     [](CGlobalConfig& c, bool on) { c.PadEnable = on; }},
    {"dataupload", 57, 58, [](const CGlobalConfig& c) { return c.Network && c.Upload; },
     [](CGlobalConfig& c, bool on) { c.Upload = on; }},
    {"windowsaero", 59, 60, [](const CGlobalConfig& c) { return c.Aero == 0; },
     [](CGlobalConfig& c, bool on) { c.Aero = on ? 0 : 1; }},
    {"storyskip", 61, 62, [](const CGlobalConfig& c) { return c.StorySkip; },
     [](CGlobalConfig& c, bool on) { c.StorySkip = on; }},
};

// The sliders: element, slider, mute on and off (-1 none), volume and mute.
struct SliderDef {
  const char* Element;
  int Slider, On, Off;
  // Pointers to members let one loop read and write every volume. Mute is null exactly where On
  // and Off are -1, and the loops test it before they use those numbers.
  int32_t CGlobalConfig::*Value;
  bool CGlobalConfig::*Mute;
};

// The numbers here must agree with those BuildControls passes to AddSliderControl, since
// UpdateSliders finds a slider by them and stores its value through the same row.
const SliderDef kSliders[] = {
    {"mastervolume", 15, 16, 17, &CGlobalConfig::AuxVolume, &CGlobalConfig::AuxMute},
    {"bgmvolume", 18, 19, 20, &CGlobalConfig::BgmVolume, &CGlobalConfig::BgmMute},
    {"sevolume", 21, 22, 23, &CGlobalConfig::SeVolume, &CGlobalConfig::SeMute},
    {"systemsevolume", 24, 25, 26, &CGlobalConfig::SystemSeVolume, &CGlobalConfig::SystemSeMute},
    {"hsevolume", 27, 28, 29, &CGlobalConfig::HseVolume, &CGlobalConfig::HseMute},
    {"windowalpha", 4, -1, -1, &CGlobalConfig::WindowAlpha, nullptr},
    {"voicevolume", 46, 47, 48, &CGlobalConfig::VoiceVolume, &CGlobalConfig::VoiceMute},
    {"bgvvolume", 30, 31, 32, &CGlobalConfig::BgvVolume, &CGlobalConfig::BgvMute},
    {"messagespeed", 11, -1, -1, &CGlobalConfig::MessageSpeed, nullptr},
    {"autospeed", 12, -1, -1, &CGlobalConfig::AutoSpeed, nullptr},
};

struct PadDef {
  const char* Element;
  // The first of four consecutive button numbers; button First + k stands for the mask 0x10 << k.
  // Shot therefore owns 63 to 66, and bomb starts at 67.
  int First;
  int32_t CGlobalConfig::*Value;
  void (*Assign)(CGlobalConfig&, int);
};

const PadDef kPads[] = {
    {"shotbutton", 63, &CGlobalConfig::ShotButton, AssignShotButton},
    {"bombbutton", 67, &CGlobalConfig::BombButton, AssignBombButton},
    {"rapidshotbutton", 71, &CGlobalConfig::RapidShotButton, AssignRapidShotButton},
    {"skipbutton", 75, &CGlobalConfig::SkipButton, AssignSkipButton},
};

// The tabs, the back and the title button, in build order.
struct PlainDef {
  const char* Element;
  int Number;
};
// The tab numbers are matched again in the page's own tab table, which names the page each one
// opens; 1 and 86 are handled there separately as back and title.
const PlainDef kPlainButtons[] = {{"maintab", 80},  {"texttab", 81},       {"soundtab", 79},     {"voicetab", 83},
                                  {"savetab", 84},  {"loadtab", 85},       {"title", 86},        {"back", 1},
                                  {"maintab2", 82}, {"charactertab1", 87}, {"charactertab2", 88}};

}  // namespace

// The four lists differ only in the order in which the other functions are searched, which decides
// who gives way when two of them hold the same mask.
void AssignShotButton(CGlobalConfig& c, int mask) { Assign(c, 0, {1, 2, 3}, mask); }
void AssignBombButton(CGlobalConfig& c, int mask) { Assign(c, 1, {0, 2, 3}, mask); }
void AssignRapidShotButton(CGlobalConfig& c, int mask) { Assign(c, 2, {1, 0, 3}, mask); }
void AssignSkipButton(CGlobalConfig& c, int mask) { Assign(c, 3, {0, 2, 1}, mask); }

// ---------------------------------------------------------------------------
// Building

namespace {

// Adds the control's backing picture and moves its buttons to the same point. Numbers of -1 stand
// for buttons the control doesn't have and are skipped. Without a "base" element the buttons stay
// where they were built. Called after the buttons are added, because it addresses them by number.
void PlaceBase(CSpriteButtonCtrl* ctrl, const TiXmlElement* control, std::initializer_list<int> buttons) {
  const TiXmlElement* base = control->FirstChildElement("base");
  if (!base) return;
  const int bx = IntAttribute(base, "x"), by = IntAttribute(base, "y");
  ctrl->AddSprite(bx, by, TextAttribute(base, "file"));
  // Keeps the largest y of the bases placed so far, so the order in which controls are built
  // doesn't matter.
  ctrl->ContentExtent = std::max(ctrl->ContentExtent, by);
  for (int b : buttons)
    if (b >= 0) ctrl->SetButtonPosition(b, bx, by);
}

}  // namespace

// A page that doesn't name the element simply goes without the control. This is what lets
// BuildControls try every control on every page.
void CSetting2::AddOnOff(const TiXmlElement* page, int on, int off, const char* element) {
  const TiXmlElement* e = page->FirstChildElement(element);
  if (!e || !controller_) return;
  controller_->AddButtonFromXml(e, "on", on);
  controller_->AddButtonFromXml(e, "off", off);
  PlaceBase(controller_, e, {on, off});
}

// The parameters run on, off, on2, although the lights are set in the order on, on2, off. The
// effect switch is thus passed as 35, 37, 36 and its "on2" button is number 36.
void CSetting2::AddThreeWay(const TiXmlElement* page, int on, int off, int on2, const char* element) {
  const TiXmlElement* e = page->FirstChildElement(element);
  if (!e || !controller_) return;
  controller_->AddButtonFromXml(e, "on", on);
  controller_->AddButtonFromXml(e, "on2", on2);
  controller_->AddButtonFromXml(e, "off", off);
  PlaceBase(controller_, e, {on, off, on2});
}

// Builds a slider with its optional mute pair. The slider number is also the index into
// sliderBuilt_ and sliderSeen_, so it must lie within both.
void CSetting2::AddSliderControl(const TiXmlElement* page, int start, int slider, int on, int off,
                                 const char* element) {
  const TiXmlElement* e = page->FirstChildElement(element);
  if (!e || !controller_) return;
  if (const TiXmlElement* s = e->FirstChildElement("slider")) {
    if (controller_->AddSlider(slider, TextAttribute(s, "file"), TextAttribute(s, "button"),
                               static_cast<float>(IntAttribute(s, "x")), static_cast<float>(IntAttribute(s, "y")),
                               ButtonState::Enabled)) {
      controller_->SetButtonFillImage(slider, TextAttribute(s, "over"));
      controller_->SetButtonValue(slider, static_cast<float>(start));
      sliderBuilt_[static_cast<size_t>(slider)] = true;
      // The value is read back from the slider instead of taken from `start`. If the slider holds
      // it a little differently, UpdateSliders would otherwise take the difference for a movement
      // and overwrite the stored setting.
      sliderSeen_[static_cast<size_t>(slider)] = static_cast<int>(controller_->GetButtonValue(slider));
    }
  }
  if (on >= 0) controller_->AddButtonFromXml(e, "on", on);
  if (off >= 0) controller_->AddButtonFromXml(e, "off", off);
  PlaceBase(controller_, e, {slider, on, off});
}

// AddButton may return null, so the result is tested before the button is marked Fixed.
void CSetting2::AddPlainButton(const TiXmlElement* page, const char* element, int number) {
  const TiXmlElement* e = page->FirstChildElement(element);
  if (!e || !controller_) return;
  if (CButton* b = controller_->AddButton(number, TextAttribute(e, "file"), TextAttribute(e, "over"),
                                          static_cast<float>(IntAttribute(e, "x")),
                                          static_cast<float>(IntAttribute(e, "y")), ButtonState::Enabled))
    b->Fixed = true;
}

// The children must be taken in this order: b1 becomes `first` and means mask 0x10, and b4 becomes
// `first` + 3 and means 0x80.
void CSetting2::AddPadPicker(const TiXmlElement* page, const char* element, int first) {
  const TiXmlElement* e = page->FirstChildElement(element);
  if (!e || !controller_) return;
  static const char* const kChildren[] = {"b1", "b2", "b3", "b4"};
  for (int k = 0; k < 4; ++k) controller_->AddButtonFromXml(e, kChildren[k], first + k);
}

// Builds the two face buttons and the sample text. An empty fontSampleText_ means that no sample
// is drawn, so a page without this element shows none.
void CSetting2::AddFont(const TiXmlElement* page) {
  const TiXmlElement* e = page->FirstChildElement("font");
  if (!e || !controller_) return;
  controller_->AddButtonFromXml(e, "up", 13);
  controller_->AddButtonFromXml(e, "down", 14);
  if (const TiXmlElement* t = e->FirstChildElement("text")) {
    fontX_ = IntAttribute(t, "x");
    fontY_ = IntAttribute(t, "y");
    const int size = IntAttribute(t, "size");
    // A size outside 1 to 255, such as a missing one read as 0, leaves the label's own size in
    // place. Size and colour are set before SetupFont, and the text after it.
    if (size >= 1 && size <= 255) fontSample_.fontSize = size;
    fontSample_.colour = settings::ColourAttribute(t, "color", 0xFFFFFF);
    fontSample_.SetupFont();
    const CGlobalConfig* c = services_->Config();
    fontSampleText_ = settings::FontFaceName(c ? c->FontType : 0);
    fontSample_.SetText(fontSampleText_);
  }
}

// Builds one row per character from the elements voice00, voice01 and so on. A missing row is
// skipped without ending the loop, so the layout may leave gaps.
void CSetting2::AddCharacterRows(const TiXmlElement* page) {
  const TiXmlElement* voices = page->FirstChildElement("charactervoice");
  if (!voices || !controller_) return;
  const CGlobalConfig* c = services_->Config();
  for (int i = 0; i < kCharacterRows; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "voice%02d", i);
    const TiXmlElement* row = voices->FirstChildElement(name);
    if (!row) continue;
    // Each row takes three numbers in turn: row 2 has its on button at kCharacterBase + 6, off at
    // + 7 and its slider at + 8. UpdateCharacterRows works them out in the same way.
    const int on = kCharacterBase + 3 * i, off = on + 1, slider = on + 2;
    if (const TiXmlElement* s = row->FirstChildElement("slider")) {
      if (controller_->AddSlider(slider, TextAttribute(s, "file"), TextAttribute(s, "button"),
                                 static_cast<float>(IntAttribute(s, "x")), static_cast<float>(IntAttribute(s, "y")),
                                 ButtonState::Enabled)) {
        controller_->SetButtonFillImage(slider, TextAttribute(s, "over"));
        controller_->SetButtonValue(slider, c ? static_cast<float>(c->CharacterVolume[i]) : 0.0f);
        sliderBuilt_[static_cast<size_t>(slider)] = true;
        sliderSeen_[static_cast<size_t>(slider)] = static_cast<int>(controller_->GetButtonValue(slider));
      }
      // Update calls UpdateCharacterRows only once this is set, so a page without any row slider
      // skips that work in each frame.
      rowsBuilt_ = true;
    }
    testVoices_[static_cast<size_t>(i)] = TextAttribute(row->FirstChildElement("test"), "file");
    controller_->AddButtonFromXml(row, "on", on);
    controller_->AddButtonFromXml(row, "off", off);
    PlaceBase(controller_, row, {on, off, slider});
  }
}

// Tries every known control against the page. Without a configuration nothing is built, not even
// the tabs and the back button, as the sliders need their starting values.
void CSetting2::BuildControls(const TiXmlElement* page) {
  CGlobalConfig* c = services_->Config();
  if (!c || !controller_) return;
  AddOnOff(page, 33, 34, "autosave");
  AddThreeWay(page, 35, 37, 36, "effect");
  AddOnOff(page, 40, 41, "dramaticmode");
  AddOnOff(page, 38, 39, "dialogcheck");
  AddThreeWay(page, 42, 43, 44, "windowmode");
  AddOnOff(page, 53, 54, "network");
  AddOnOff(page, 55, 56, "gamepad");
  // The master slider starts at the stored volume even while muted: the
  // mute buttons show the mute, and the volume comes back when it ends.
  for (const char* name : {"mastervolume", "bgmvolume", "sevolume", "systemsevolume", "hsevolume"})
    for (const SliderDef& s : kSliders)
      if (std::string(s.Element) == name) AddSliderControl(page, c->*s.Value, s.Slider, s.On, s.Off, s.Element);
  AddSliderControl(page, c->MessageSpeed, 11, -1, -1, "messagespeed");
  // The sample text belongs to slider 11 itself, so it is set after that slider has been added.
  // TinyXML hands out UTF-8 here, and the text is converted to Shift-JIS for display.
  if (const TiXmlElement* t = page->FirstChildElement("messagespeed")) {
    if (const TiXmlElement* sample = t->FirstChildElement("sampletext"))
      controller_->SetButtonText(11, IntAttribute(sample, "x"), IntAttribute(sample, "y"), IntAttribute(sample, "size"),
                                 static_cast<int32_t>(settings::ColourAttribute(sample, "color", 0xFFFFFF)),
                                 TextEdge::Outlined, TextPlace::AtPoint,
                                 Utf8ToSjisString(TextAttribute(sample, "text")));
  }
  AddSliderControl(page, c->AutoSpeed, 12, -1, -1, "autospeed");
  AddOnOff(page, 2, 3, "skipmode");
  AddSliderControl(page, c->WindowAlpha, 4, -1, -1, "windowalpha");
  AddSliderControl(page, c->VoiceVolume, 46, 47, 48, "voicevolume");
  AddSliderControl(page, c->BgvVolume, 30, 31, 32, "bgvvolume");
  AddOnOff(page, 49, 50, "voiceboost");
  AddOnOff(page, 51, 52, "voicekeep");
  AddOnOff(page, 61, 62, "storyskip");
  if (const TiXmlElement* bar = page->FirstChildElement("scrollbar"))
    controller_->SetScrollbar(IntAttribute(bar, "x"), IntAttribute(bar, "y"), IntAttribute(bar, "buttonx"),
                              IntAttribute(bar, "buttony"), TextAttribute(bar, "file"), TextAttribute(bar, "bar"),
                              TextAttribute(bar, "barover"));
  AddOnOff(page, 57, 58, "dataupload");
  AddOnOff(page, 59, 60, "windowsaero");
  AddOnOff(page, 5, 6, "userflag01");
  AddPadPicker(page, "shotbutton", 63);
  AddPadPicker(page, "rapidshotbutton", 71);
  AddPadPicker(page, "bombbutton", 67);
  AddPadPicker(page, "skipbutton", 75);
  if (const TiXmlElement* license = page->FirstChildElement("license"))
    if (const TiXmlElement* base = license->FirstChildElement("base"))
      controller_->AddSprite(IntAttribute(base, "x"), IntAttribute(base, "y"), TextAttribute(base, "file"));
  // Looks up the same element as the on/off pair above. Its "id" child places the configuration's
  // UUID, shown in upper case; idShown_ makes the drawing code include it.
  if (const TiXmlElement* network = page->FirstChildElement("network"))
    if (const TiXmlElement* id = network->FirstChildElement("id")) {
      idX_ = IntAttribute(id, "x");
      idY_ = IntAttribute(id, "y");
      const int size = IntAttribute(id, "size");
      if (size >= 1 && size <= 255) idLabel_.fontSize = size;
      idLabel_.colour = settings::ColourAttribute(id, "color", 0xFFFFFF);
      idLabel_.SetupFont();
      std::string uuid = c->GetUuid();
      ToUpperSjis(uuid);
      idLabel_.SetText(uuid);
      idShown_ = true;
    }
  AddFont(page);
  for (const PlainDef& p : kPlainButtons) AddPlainButton(page, p.Element, p.Number);
  AddCharacterRows(page);
}

// ---------------------------------------------------------------------------
// Each frame

void CSetting2::Light(int button, bool lit) {
  if (CButton* b = controller_ ? controller_->Button(button) : nullptr) b->Toggled = lit;
}

// Reads only the configuration, never the click. Update runs this before the click is handled, so
// a changed setting shows its new light one frame later.
void CSetting2::UpdateLights() {
  const CGlobalConfig* c = services_->Config();
  if (!c || !controller_) return;
  for (const OnOff& p : kOnOffs) {
    const bool on = p.Lit(*c);
    Light(p.On, on);
    Light(p.Off, !on);
  }
  // Three-way switches: a value outside the three changes no light.
  auto threeWay = [this](int value, int forOn, int forOn2, int forOff, int on, int on2, int off) {
    if (value != forOn && value != forOn2 && value != forOff) return;
    Light(on, value == forOn);
    Light(on2, value == forOn2);
    Light(off, value == forOff);
  };
  // The pairs must mirror HandleControlClick: effect 3, 2, 1 light 35, 36, 37, and window mode 0,
  // 2, 1 light 42, 44, 43.
  threeWay(c->EffectMode, 3, 2, 1, 35, 36, 37);
  threeWay(c->WindowMode, 0, 2, 1, 42, 44, 43);
  for (const SliderDef& s : kSliders) {
    if (!s.Mute) continue;
    const bool muted = c->*s.Mute;
    Light(s.On, !muted);
    Light(s.Off, muted);
  }
}

// Lights the one button of four whose mask is stored: a shot mask of 0x40 is 0x10 << 2 and lights
// 65. Any value but these four masks leaves the lights as they are.
void CSetting2::UpdatePadLights() {
  const CGlobalConfig* c = services_->Config();
  if (!c) return;
  for (const PadDef& p : kPads) {
    const int value = c->*p.Value;
    if (value != 0x10 && value != 0x20 && value != 0x40 && value != 0x80) continue;
    for (int k = 0; k < 4; ++k) Light(p.First + k, value == (0x10 << k));
  }
}

// Stores moved sliders and mute clicks of the character rows. A row without a slider button still
// gets its lights, but its mute clicks are not taken.
void CSetting2::UpdateCharacterRows(int selection) {
  CGlobalConfig* c = services_->Config();
  if (!c || !controller_) return;
  for (int i = 0; i < kCharacterRows; ++i) {
    const int on = kCharacterBase + 3 * i, off = on + 1, slider = on + 2;
    Light(on, !c->CharacterMute[i]);
    Light(off, c->CharacterMute[i]);
    if (controller_->Button(slider)) {
      const int value = static_cast<int>(controller_->GetButtonValue(slider));
      int& seen = sliderSeen_[static_cast<size_t>(slider)];
      // Compares whole numbers, so a movement within the same whole value does nothing. The new
      // volume is stored before the test voice is started.
      if (value != seen) {
        seen = value;
        c->CharacterVolume[i] = value;
        services_->PlayTestVoice(testVoices_[static_cast<size_t>(i)]);
      }
      if (selection == on) c->CharacterMute[i] = false;
      if (selection == off) c->CharacterMute[i] = true;
    }
  }
}

// Writes the setting behind the clicked number. The tables and the switch don't share numbers, so
// at most one of them acts on a click; -1, meaning no click, leaves at once.
void CSetting2::HandleControlClick(int selection) {
  CGlobalConfig* c = services_->Config();
  if (!c || selection < 0) return;
  for (const OnOff& p : kOnOffs) {
    if (selection == p.On) p.Set(*c, true);
    if (selection == p.Off) p.Set(*c, false);
  }
  for (const SliderDef& s : kSliders) {
    if (!s.Mute) continue;
    if (selection == s.On) c->*s.Mute = false;
    if (selection == s.Off) c->*s.Mute = true;
  }
  switch (selection) {
    case 35: c->EffectMode = 3; break;
    case 36: c->EffectMode = 2; break;
    case 37: c->EffectMode = 1; break;
    case 42:
    case 43:
    case 44: {
      const int mode = selection == 42 ? 0 : (selection == 43 ? 1 : 2);
      // ApplyWindowMode stores the mode itself, even when it then fails, which is why the failure
      // path writes 0 back. A failed change to mode 0 is not tried again.
      if (!services_->ApplyWindowMode(mode) && mode != 0) {
        // Full screen could not be had: back to a window.
        services_->ApplyWindowMode(0);
        c->WindowMode = 0;
      }
      break;
    }
    case 13:
    case 14:
      // With two faces both buttons lead to the other one. The sample and the message window
      // receive the same name, so the sample shows what was chosen.
      c->FontType = settings::NextFontType(c->FontType, selection == 13 ? -1 : 1);
      fontSampleText_ = settings::FontFaceName(c->FontType);
      fontSample_.SetText(fontSampleText_);
      services_->SetMessageFont(fontSampleText_);
      break;
    default: break;
  }
  // The offset within the group of four gives the mask: 69 is 67 + 2, so bomb takes 0x10 << 2 =
  // 0x40, and the function that held 0x40 takes bomb's old mask.
  for (const PadDef& p : kPads)
    if (selection >= p.First && selection < p.First + 4) p.Assign(*c, 0x10 << (selection - p.First));
}

// Copies into the configuration only those sliders whose whole value has changed since the last
// look. The mute flag is left alone, so moving a muted slider doesn't unmute it.
void CSetting2::UpdateSliders() {
  CGlobalConfig* c = services_->Config();
  if (!c || !controller_) return;
  for (const SliderDef& s : kSliders) {
    // A slider that wasn't built has no meaningful last value, and reading it would overwrite its
    // stored setting.
    if (!sliderBuilt_[static_cast<size_t>(s.Slider)] || !controller_->Button(s.Slider)) continue;
    const int value = static_cast<int>(controller_->GetButtonValue(s.Slider));
    int& seen = sliderSeen_[static_cast<size_t>(s.Slider)];
    if (value == seen) continue;  // untouched: the stored value stays as it is
    seen = value;
    c->*s.Value = value;
    // Sliders 24 and 46, system sound and voice volume, answer with a sample, started after the
    // new value is stored. A drag starts it again in each frame that brings a new whole value.
    if (s.Slider == 24) services_->PlaySound(services_->SystemSound(1));
    if (s.Slider == 46) services_->PlayVoiceSample(voiceSample_);
  }
}
