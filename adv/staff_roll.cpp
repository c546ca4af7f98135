#include "adv/staff_roll.h"

#include <cmath>

#include "adv/effect_controller.h"
#include "engine/blend_cache.h"
#include "lib/graphics/draw_state.h"

namespace {
int Trunc(float v) { return std::isfinite(v) ? static_cast<int>(v) : 0; }
constexpr uint32_t kWhite = 0xFFFFFFFFu;
}  // namespace

CStaffRollSub::CStaffRollSub(float x, float y, std::unique_ptr<CSurface> image)
    : Task(kPriority), x_(x), y_(y), image_(std::move(image)) {
  Key = kTaskKey;
}

CStaffRollSub::~CStaffRollSub() = default;

void CStaffRollSub::Update() {
  if (EffectsPaused()) return;
  ++frame_;
  y_ -= 1.0f;
  const float height = image_ ? static_cast<float>(image_->Height()) : 1.0f;
  if (y_ < -32.0f - height) delete this;
}

void CStaffRollSub::Draw() {
  if (!image_ || !image_->IsLoaded()) return;
  SetBlendModeCached(0, 255);
  image_->Draw(static_cast<float>(Trunc(x_)), static_cast<float>(Trunc(y_)), 1.0f, 0);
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

void CStaffRoll::AddTextLine(CText& text, int x, int y, int start, const std::string& textSjis) {
  if (lineCount_ >= kLineSlots) return;
  StaffRollLine& line = lines_[static_cast<size_t>(lineCount_)];
  line.Kind = 1;
  auto image = std::make_unique<CSurface>();
  text.SetText(textSjis);
  text.colour = kWhite;
  image->CreateScreen(text.GetFirstLineWidth() + 6, text.fontSize + 12);
  if (image->Graph() != -1) {
    const int saved = DaDor::DrawState_GetTarget();
    DaDor::DrawState_SetTarget(image->Graph());
    text.DrawAll(3, 3, 1.0f);
    DaDor::DrawState_SetTarget(saved);
  }
  line.X = x;
  line.Y = y;
  line.Start = start;
  line.Image = std::move(image);
  ++lineCount_;
}

void CStaffRoll::AddName(const std::string& nameSjis, const std::string& roleSjis) {
  const int h = GameScreenHeight();
  AddTextLine(name_, 700, h, nextStart_, nameSjis);
  if (!roleSjis.empty()) AddTextLine(role_, 400, h + 3, nextStart_, roleSjis);
  nextStart_ += 60;
}

void CStaffRoll::AddCategory(const std::string& file) {
  if (lineCount_ >= kLineSlots) return;
  StaffRollLine& line = lines_[static_cast<size_t>(lineCount_)];
  auto image = std::make_unique<CSurface>();
  image->Load(false, true, true, file);
  line.Kind = 1;
  line.Start = nextStart_;
  line.X = GameScreenWidth() / 2 - image->Width() / 2;
  line.Y = GameScreenHeight();
  nextStart_ += image->Height() + 60;
  line.Image = std::move(image);
  ++lineCount_;
}

void CStaffRoll::Update() {
  if (EffectsPaused()) return;
  for (StaffRollLine& line : lines_) {
    if (line.Kind != 1 || line.Start != frame_ || !line.Image) continue;
    new CStaffRollSub(static_cast<float>(line.X), static_cast<float>(line.Y), std::move(line.Image));
  }
  ++frame_;
}
