/*
 * Schedules credit lines by frame number and scrolls the launched ones. The Add methods fill slots
 * of lines_ and move nextStart_ on; Update compares the frame counter with the stored starts and
 * hands the picture or text to a new task, which from then on moves and draws itself.
 */
#include "adv/staff_roll.h"

#include <cmath>

#include "adv/effect_controller.h"
#include "engine/blend_cache.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
}  // namespace

CStaffRollSub::CStaffRollSub(float x, float y, std::unique_ptr<CSurface> image, std::unique_ptr<CText> text, int height)
    : Task(kPriority), x_(x), y_(y), image_(std::move(image)), text_(std::move(text)) {
  Key = kTaskKey;
  // Reads the member image_, because the parameter has been moved from. A text line without a
  // positive height counts as 1 dot high.
  height_ = image_ ? image_->Height() : height > 0 ? height : 1;
}

CStaffRollSub::~CStaffRollSub() = default;

void CStaffRollSub::Update() {
  if (EffectsPaused()) return;
  ++frame_;
  y_ -= 1.0f;
  if (y_ < -32.0f - static_cast<float>(height_)) delete this;
}

void CStaffRollSub::Draw() {
  if (text_) text_->DrawAll(static_cast<float>(EffectTrunc(x_) + 3), static_cast<float>(EffectTrunc(y_) + 3), 1.0f);
  if (!image_ || !image_->IsLoaded()) return;
  SetBlendModeCached(0, 255);
  image_->Draw(static_cast<float>(EffectTrunc(x_)), static_cast<float>(EffectTrunc(y_)), 1.0f, 0);
}

CStaffRoll::CStaffRoll() : AdvStaffRoll(kPriority) {
  Key = kTaskKey;
  for (CText* t : {&name_, &role_}) {
    t->faceName = kEffectFaceName;
    t->edgeColour = 0;
    t->edge = true;
  }
  name_.fontSize = 32;
  role_.fontSize = 24;
  name_.SetupFont();
  role_.SetupFont();
}

CStaffRoll::~CStaffRoll() { DeleteTasksByKey(CStaffRollSub::kTaskKey); }

void CStaffRoll::AddTextLine(CText& style, int x, int y, int start, const std::string& textSjis) {
  if (lineCount_ >= kLineSlots) return;
  StaffRollLine& line = lines_[static_cast<size_t>(lineCount_)];
  line.Kind = 1;
  auto text = std::make_unique<CText>();
  text->faceName = style.faceName;
  text->fontSize = style.fontSize;
  text->edgeColour = style.edgeColour;
  text->edge = style.edge;
  text->colour = kWhite;
  text->SetupFont();
  text->SetText(textSjis);
  // Measured after the font and text are set, since the width depends on both.
  line.Width = text->GetFirstLineWidth() + 6;
  line.Height = text->fontSize + 12;
  line.X = x;
  line.Y = y;
  line.Start = start;
  line.Text = std::move(text);
  ++lineCount_;
}

void CStaffRoll::AddName(const std::string& nameSjis, const std::string& roleSjis) {
  const int h = GameScreenHeight();
  AddTextLine(name_, 700, h, nextStart_, nameSjis);
  if (!roleSjis.empty()) AddTextLine(role_, 400, h + 3, nextStart_, roleSjis);
  // Lines rise one dot per frame, so 60 frames put the next name 60 dots below this one. A name
  // and its role share a start but take two slots.
  nextStart_ += 60;
}

void CStaffRoll::AddCategory(const std::string& file) {
  if (lineCount_ >= kLineSlots) return;
  StaffRollLine& line = lines_[static_cast<size_t>(lineCount_)];
  auto image = std::make_unique<CSurface>();
  image->Load(file, {.loop = true});
  line.Kind = 1;
  line.Start = nextStart_;
  line.X = GameScreenWidth() / 2 - image->Width() / 2;
  line.Y = GameScreenHeight();
  line.Width = image->Width();
  line.Height = image->Height();
  // A picture 100 dots high delays the next line by 160 frames, leaving 60 dots free under it.
  nextStart_ += image->Height() + 60;
  line.Image = std::move(image);
  ++lineCount_;
}

void CStaffRoll::Update() {
  if (EffectsPaused()) return;
  for (StaffRollLine& line : lines_) {
    // Launching moves the picture or text out, which leaves the slot empty. The start must equal
    // the counter, so a line has to be filed before its frame comes.
    if (line.Kind != 1 || line.Start != frame_ || (!line.Image && !line.Text)) continue;
    new CStaffRollSub(static_cast<float>(line.X), static_cast<float>(line.Y), std::move(line.Image),
                      std::move(line.Text), line.Height);
  }
  ++frame_;
}
