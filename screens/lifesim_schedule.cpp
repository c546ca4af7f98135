/*
 * Lets the player fill a row of kSlots slots with commands picked from five groups, writing each
 * command's id into the game-state block as it is chosen. A group click rebuilds the command
 * buttons, a command click fills the next slot, and a full row brings up OK and Clear; Cancel
 * takes slots back one at a time. filled_ ties this together: it is the next free slot and the
 * switch between picking and confirming, and cursorX_ must move by kStep with it. OK starts a
 * closing glide that ignores input, and done_ is set when it ends.
 */
#include "screens/lifesim_schedule.h"

#include <algorithm>
#include <vector>

#include "adv/system_menu.h"
#include "engine/fast_sin.h"
#include "lib/image/color_format.h"
#include "screens/lifesim_effects.h"

namespace {
constexpr char kFolder[] = "Parts\\schedule\\";
constexpr char kPromptOpen[] = "Parts\\schedule\\message_schedule.png";
constexpr char kPromptFull[] = "Parts\\schedule\\message_korede.png";
constexpr char kCaptionFace[] = "\x8c\xb9\x9d\xf3\x83\x89\x83\x65\x83\x7e\x83\x93";  // 源暎ラテミン
// The index is the group number: picture g stands for records g * 5 to g * 5 + 4 of
// kScheduleCommands, so both must be reordered together.
constexpr const char* kGroupPictures[5] = {"command_b_benkyo.png", "command_b_baito.png", "command_b_settai.png",
                                           "command_b_yasumi.png", "command_b_tokubetu.png"};

std::string Part(const std::string& name) { return kFolder + name; }
}  // namespace

// clang-format off
const ScheduleCommand kScheduleCommands[25] = {
    {"study_1", "\x95\xd7\x8b\xad\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x81\x69\x82\xe2\x82\xb3\x82\xb5\x82\xa2\x81\x6a\x0a\x81\x75\x82\xa0\x82\xbd\x82\xdc\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xab", 10},
    {"study_2", "\x95\xd7\x8b\xad\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x81\x69\x95\x81\x92\xca\x81\x6a\x0a\x81\x75\x82\xa0\x82\xbd\x82\xdc\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xab", 11},
    {"study_3", "\x95\xd7\x8b\xad\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x81\x69\x93\xef\x82\xb5\x82\xa2\x81\x6a\x0a\x81\x75\x82\xa0\x82\xbd\x82\xdc\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xab", 12},
    {"study_4", "\x95\xd7\x8b\xad\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x81\x69\x83\x58\x83\x70\x83\x8b\x83\x5e\x81\x6a\x0a\x81\x75\x82\xa0\x82\xbd\x82\xdc\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xab", 13},
    {nullptr, nullptr, 0},
    {"work_1", "\x83\x81\x83\x43\x83\x68\x8b\x69\x92\x83\x82\xc5\x93\xad\x82\xab\x82\xdc\x82\xb7\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xaa", 20},
    {"work_2", "\x92\x85\x82\xae\x82\xe9\x82\xdd\x82\xcc\x83\x6f\x83\x43\x83\x67\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xaa", 21},
    {"work_3", "\x83\x81\x83\x43\x83\x68\x8b\x69\x92\x83\x82\xc5\x93\xad\x82\xab\x82\xdc\x82\xb7\x81\x69\x83\x6e\x81\x5b\x83\x68\x81\x6a\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xaa", 22},
    {"work_4", "\x92\x85\x82\xae\x82\xe9\x82\xdd\x82\xcc\x83\x6f\x83\x43\x83\x67\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x81\x69\x83\x6e\x81\x5b\x83\x68\x81\x6a\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xa9\x82\xe7\x82\xbe\x81\x76\x81\xaa", 23},
    {nullptr, nullptr, 0},
    {"reception", "\x82\xa8\x8e\xf0\x82\xf0\x88\xf9\x82\xdc\x82\xb9\x82\xc4\x90\xda\x91\xd2\x82\xb5\x82\xdc\x82\xb7\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xab", 30},
    {"reception2", "\x82\xa8\x8b\x71\x97\x6c\x82\xc9\x82\xb2\x95\xf2\x8e\x64\x82\xb5\x82\xdc\x82\xb7\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xab", 31},
    {"reception3", "\x82\xa8\x8b\x71\x97\x6c\x82\xcc\x82\xa8\x91\x8a\x8e\xe8\x82\xf0\x82\xb5\x82\xdc\x82\xb7\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xab", 32},
    {"reception4", "\x82\xa8\x8b\x71\x97\x6c\x82\xcc\x83\x6e\x81\x5b\x83\x68\x82\xc8\x92\xb2\x8b\xb3\x82\xf0\x8e\xf3\x82\xaf\x82\xdc\x82\xb7\x0a\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xaa\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xab", 33},
    {nullptr, nullptr, 0},
    {"rest", "\x89\xc6\x82\xc5\x82\xa8\x8b\x78\x82\xdd\x82\xb5\x82\xdc\x82\xb7\x0a\x81\x75\x82\xaf\x82\xf1\x82\xb1\x82\xa4\x81\x76\x81\xaa\x81\x75\x82\xab\x82\xe8\x82\xe5\x82\xad\x81\x76\x81\xaa", 40},
    {"rest2", "\x83\x6f\x83\x4a\x83\x93\x83\x58\x0a\x81\x75\x82\xaf\x82\xf1\x82\xb1\x82\xa4\x81\x76\x81\xaa\x81\x75\x82\xab\x82\xe8\x82\xe5\x82\xad\x81\x76\x81\xaa", 41},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {"lesson", "\x82\xa8\x8f\x4b\x8e\x9a\x82\xc5\x90\x53\x82\xf0\x96\x81\x82\xab\x82\xdc\x82\xb7\x0a\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xaa\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xab", 50},
    {"lesson2", "\x83\x6f\x83\x8c\x83\x47\x82\xc5\x90\x53\x82\xf0\x96\x81\x82\xab\x82\xdc\x82\xb7\x0a\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xaa\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xab", 51},
    {"lesson3", "\x82\xa8\x8f\x4b\x8e\x9a\x82\xc5\x90\x53\x82\xf0\x96\x81\x82\xab\x82\xdc\x82\xb7\x81\x69\x8f\xe3\x8b\x89\x81\x6a\x0a\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xaa\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xab", 52},
    {"lesson4", "\x83\x6f\x83\x8c\x83\x47\x82\xc5\x90\x53\x82\xf0\x96\x81\x82\xab\x82\xdc\x82\xb7\x81\x69\x8f\xe3\x8b\x89\x81\x6a\x0a\x81\x75\x82\xb1\x82\xb1\x82\xeb\x81\x76\x81\xaa\x81\x75\x82\xa8\x82\xa9\x82\xcb\x81\x76\x81\xab", 53},
    {nullptr, nullptr, 0},
};
// clang-format on

CSchedule::CSchedule(GameStateBlock& block, const std::array<int32_t, 5>& counts)
    : AdvLifeSimScreen(kPriority), block_(block) {
  Key = kTaskKey;
  // Each group owns five records. A larger count would run into the next group's, or past the end
  // of the table for the last group.
  for (size_t g = 0; g < 5; ++g) counts_[g] = std::clamp(counts[g], 0, 5);
  input_.Load(Part("schedule_input.png"));
  frame_.Load(Part("command_flame.png"));
  cursor_.Load(Part("schedule_waku.png"));
  title_.Load(Part("title_schedule.png"));
  SetPrompt(kPromptOpen);
  cancel_.Load(Part("cancel2.wav"));
  // Plain buttons with empty names: the groups glow while hovered (style 1),
  // the commands, OK and Clear light their over pictures (style 0).
  for (int i = 0; i < 5; ++i)
    groups_[static_cast<size_t>(i)].LoadImages(224 + 113 * i, 450, 1, Part("over.wav"), Part("click.wav"),
                                               Part(kGroupPictures[i]), "");
  ok_.LoadImages(410, 396, 0, Part("over.wav"), Part("click4.wav"), Part("schedule_button_ok.png"), "");
  ok_.LoadOverImage(Part("schedule_button_ok_over.png"));
  clear_.LoadImages(660, 396, 0, Part("over.wav"), Part("click5.wav"), Part("schedule_button_clear.png"), "");
  clear_.LoadOverImage(Part("schedule_button_clear_over.png"));
  // Reads counts_, so it has to come after the clamping above; the screen opens on group 0.
  BuildCommandButtons(0);
}

CSchedule::~CSchedule() = default;

void CSchedule::GroupButtonCentre(int i, int& x, int& y) const {
  // An index outside 0..4 is held to the nearest group. The centre is that of the button's own
  // place, without the slide that Update and Draw pass in.
  const CPlainButton& b = groups_[static_cast<size_t>(std::clamp(i, 0, 4))];
  x = b.X + b.Width() / 2;
  y = b.Y + b.Height() / 2;
}

int CSchedule::CommandButtonCount() const {
  int n = 0;
  for (const CPlainButton& b : commands_) n += b.Active;
  return n;
}

void CSchedule::SetPrompt(const char* file) {
  // Asking for the prompt already shown does nothing, so the picture is loaded just when the file
  // changes.
  if (promptFile_ == file) return;
  promptFile_ = file;
  prompt_.Load(promptFile_);
}

void CSchedule::BuildCommandButtons(int group) {
  if (group < 0 || group >= 5) return;
  group_ = group;
  // All the old buttons are released first, since the new group may have fewer commands or gaps
  // where the old one had buttons.
  for (CPlainButton& b : commands_) b.Release();
  for (int i = 0; i < counts_[static_cast<size_t>(group)]; ++i) {
    const ScheduleCommand& c = kScheduleCommands[group * 5 + i];
    if (!c.Name) continue;  // an empty record: its place stays free
    // Button i stands for record group * 5 + i even when a record before it is empty; Update
    // relies on this to find the command clicked.
    CPlainButton& b = commands_[static_cast<size_t>(i)];
    const std::string icon = std::string("icon_") + c.Name;
    b.LoadImages(240 + 112 * i, 514, 0, Part("over2.wav"), Part("click3.wav"), Part(icon + ".png"), "");
    b.LoadOverImage(Part(icon + "_over.png"));
    // The caption shows while the pointer is on the button.
    b.SetHoverText(256, 630, c.Caption);
    b.SetHoverTextStyle(26, DaDor::ScreenColor_FromRgb(0, 0, 0), kCaptionFace);
    b.Delay = 3 * i;
  }
}

// Puts a command into slot filled_. A slot must be free, which Update checks, and the record must
// have a name, because the file names are built from it and a null one cannot be added to a
// string.
void CSchedule::FillSlot(int record) {
  const ScheduleCommand& c = kScheduleCommands[record];
  const size_t n = static_cast<size_t>(filled_);
  slotIcons_[n] = std::make_unique<CSurface>();
  slotIcons_[n]->Load(Part(std::string("icon_") + c.Name + ".png"));
  slotPictures_[n] = std::make_unique<CSurface>();
  slotPictures_[n]->Load(Part(std::string("schedule_") + c.Name + ".png"));
  // Cancel and Clear leave the id in the block, and the next fill of the slot overwrites it. The
  // ids are therefore settled only once OK has been given, which needs a full row.
  block_.ScheduleCommands[n] = c.Id;
  // Made before cursorX_ moves on, so the flash lies over the slot just filled.
  new CClickEffect2(SmallFlashSprite(), static_cast<float>(cursor_.Width()), static_cast<float>(cursor_.Height()), 50,
                    static_cast<float>(cursorX_), static_cast<float>(cursorY_));
  cursorX_ += kStep;
  ++filled_;
  TraceSystemScreen("schedule filled " + std::to_string(filled_));
  // Draw adds entrance_ to cursorX_. Minus one step puts the cursor back over the slot just
  // filled, and the decay in Update then glides it to the next one.
  entrance_ = -kStep;
  if (filled_ == kSlots) {
    SetPrompt(kPromptFull);
    // Filled by the keys: they go on to OK.
    if (keys_.Lit() >= 0) keys_.Light(kOkSlot);
    new CClickEffect2(SmallFlashSprite(), static_cast<float>(ok_.Width()), static_cast<float>(ok_.Height()), 8,
                      static_cast<float>(ok_.X), static_cast<float>(ok_.Y));
  }
}

void CSchedule::Update() {
  const CInput* in = LifeSimInput();
  // Cancel takes back the last slot, but never once OK has been given: the
  // closing glide keeps the five slots it reports.
  if (!closing_ && in && in->Pressed(INPUT_CANCEL) && filled_ > 0) {
    // Tested before the count drops: taking a slot from a full row brings back the picking prompt.
    if (filled_ == kSlots) SetPrompt(kPromptOpen);
    cursorX_ -= kStep;
    --filled_;
    slotIcons_[static_cast<size_t>(filled_)].reset();
    slotPictures_[static_cast<size_t>(filled_)].reset();
    cancel_.PlayOneShot(0);
  }
  pulse_ -= 0.4f;
  // Going from 16 to 0 by 0.4 takes about 40 frames, after which the cursor's pulse starts over.
  if (pulse_ < 0) pulse_ = 16.0f;
  // The cast truncates toward zero, which lets the glide finish: -10 becomes -9, and -1 becomes 0.
  entrance_ = static_cast<int32_t>(entrance_ / 1.1);
  ++frames_;
  if (!closing_) {
    // Here too truncation takes at least 1 off a positive value each frame, so the title, the
    // slide and the fade all come to rest at exactly 0.
    titleOffset_ = static_cast<int32_t>(titleOffset_ / 1.025);
    slide_ = static_cast<int32_t>(slide_ / 1.1);
    fade_ = static_cast<int32_t>(fade_ / 1.05);
  } else {
    titleOffset_ = static_cast<int32_t>(std::min(titleOffset_ * 1.2, 1e6));
    // Truncation sets a lowest starting value for this growth: 10 * 1.1 gives 11, but 9 * 1.1
    // would stay at 9. The 10 set when OK is clicked must not be lowered. The cap of 1e6 keeps the
    // value within int32_t.
    slide_ = static_cast<int32_t>(std::min(slide_ * 1.1, 1e6));
  }
  const int s = slide_;
  if (!closing_ && in) {
    // The arrows light a button and Enter clicks it, as the pointer does.
    std::vector<LifeSimKeys::Entry> entries;
    entries.reserve(groups_.size() + commands_.size() + 2);
    // The order of these entries numbers the buttons for keys_, so kOkSlot has to match OK's place
    // after the groups and the commands.
    for (CPlainButton& b : groups_) entries.push_back({&b, s, 0, true});
    // Commands are offered while a slot is free, OK and Clear when none is, so the two sets are
    // never open to the keys together.
    for (CPlainButton& b : commands_) entries.push_back({&b, s, 0, filled_ < kSlots});
    entries.push_back({&ok_, 0, 0, filled_ == kSlots});
    entries.push_back({&clear_, 0, 0, filled_ == kSlots});
    keys_.Update(*in, entries);
  }
  if (!closing_) {
    // Groups are updated first: a click here sets group_ and the new buttons before the command
    // loop below uses them.
    for (int i = 0; i < 5; ++i)
      if (groups_[static_cast<size_t>(i)].Update(s, 0, in)) BuildCommandButtons(i);
    // Each button is updated before filled_ is tested, so it still gets its update when the row is
    // full. The test is repeated for each button, which keeps FillSlot within the row. Group 2,
    // button 1 gives record 11, reception2, and stores id 31.
    for (int i = 0; i < 5; ++i)
      if (commands_[static_cast<size_t>(i)].Update(s, 0, in) && filled_ < kSlots) FillSlot(group_ * 5 + i);
    // filled_ is read again here, so a row completed just above already has OK and Clear working
    // in the same update.
    if (filled_ == kSlots) {
      if (ok_.Update(0, 0, in)) {
        closing_ = true;
        titleOffset_ = 10;
        slide_ = 10;
        // Locked with a glow of 2, both buttons fade out.
        for (CPlainButton* b : {&ok_, &clear_}) {
          b->Locked = true;
          b->Glow = 2;
          b->ScaleX = 2;
        }
        // The countdown below starts in this same update: 60 updates bring the timer to 0, and the
        // 61st sets done_.
        closeTimer_ = 60;
        TraceSystemScreen("schedule confirmed");
        new CClickEffect2(SmallFlashSprite(), static_cast<float>(ok_.Width()), static_cast<float>(ok_.Height()), 50,
                          static_cast<float>(ok_.X), static_cast<float>(ok_.Y));
      } else if (clear_.Update(0, 0, in)) {
        for (int j = 0; j < kSlots; ++j) {
          slotIcons_[static_cast<size_t>(j)].reset();
          slotPictures_[static_cast<size_t>(j)].reset();
        }
        // Needs the old filled_, so it must come before the reset on the next line. It takes the
        // cursor back to the first slot.
        cursorX_ -= kStep * filled_;
        filled_ = 0;
        SetPrompt(kPromptOpen);
      }
    }
  }
  if (closing_) {
    if (closeTimer_ == 0)
      done_ = true;
    else
      --closeTimer_;
  }
}

void CSchedule::Draw() {
  const float t = static_cast<float>(frames_) * 0.0625f;
  const int32_t s = slide_;
  title_.Draw(384, 2 * FastCos(t) + 12 - static_cast<float>(titleOffset_), 1.0f, 0);
  // fade_ runs the other way from the opacity: 256 gives 0, 128 gives 127 / 255, and 0 gives 1.
  // The inner cast keeps the result on whole steps of 1 / 255.
  const float a = static_cast<float>(static_cast<int>((256.0f - static_cast<float>(fade_)) / 256.0f * 255.0f)) / 255.0f;
  // As slide_ grows the input row moves left and the command frame moves right, so the closing
  // glide parts them.
  input_.Draw(static_cast<float>(192 - s), 80, a, 0);
  frame_.Draw(static_cast<float>(192 + s), 450, a, 0);
  for (int j = 0; j < kSlots; ++j) {
    const size_t k = static_cast<size_t>(j);
    if (j >= filled_) continue;
    // The filled slots lie on the input row and take the same - s, or they would drift off it
    // during the slide.
    const float x = static_cast<float>(220 + kStep * j - s);
    if (slotIcons_[k]) slotIcons_[k]->Draw(x, 260, 1.0f, 0);
    if (slotPictures_[k]) slotPictures_[k]->Draw(x - 3, 196, 1.0f, 0);
  }
  if (filled_ < kSlots && cursor_.IsLoaded()) {
    // At pulse_ 16 the scale is 1.16 and the corner moves 16 up and left. For a picture 200 dots
    // wide that is 32 dots of growth, half on each side, so it swells about its centre.
    const float k = (pulse_ + 100.0f) / 100.0f;
    cursor_.DrawScaled(static_cast<float>(entrance_ + cursorX_ - s) - pulse_, static_cast<float>(cursorY_) - pulse_, k,
                       k, 1.0f, CSurface::ScaleAbout::TopLeft);
  }
  // The prompt moves eight times as far as the rows: a slide of 10 shifts it 80 dots to the left.
  prompt_.Draw(80 + 2 * FastCos(t) - 8.0f * static_cast<float>(s), 400 + 2 * FastSin(t), 1.0f, 0);
  for (CPlainButton& b : groups_) b.Draw(s, 0);
  for (CPlainButton& b : commands_) b.Draw(s, 0);
  if (filled_ == kSlots) {
    ok_.Draw(0, 0);
    clear_.Draw(0, 0);
  }
}
