#include "adv/transition.h"

#include "engine/blend_cache.h"
#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/path_util.h"
#include "engine/startup.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"

CTransition::CTransition(const TransitionSetup& setup)
    : Task(kPriority), frames_(setup.Frames), range_(setup.Range), keep_(setup.End == TransitionSetup::AtEnd::Keep) {
  Key = kTaskKey;
  captured_.CaptureScreen();
  if (!setup.RuleFile.empty()) {
    // A rule that cannot be loaded leaves no handle: the blend draw then
    // draws nothing and the old picture is gone at once (the debug mode
    // names the statement).
    const std::string rule = GetFullPath(DataPath + setup.RuleFile);
    rule_ = DaDor::GraphHandle_LoadFile(rule.c_str());
    if (rule_ < 0) WitnessMissingFile(rule);
    hasRule_ = true;
  }
}

CTransition::~CTransition() {
  if (rule_ >= 0) DaDor::GraphHandle_Delete(rule_);
}

int CTransition::Value() const {
  if (frames_ <= 0) return To;
  return static_cast<int>(static_cast<float>(From) +
                          static_cast<float>(To - From) * static_cast<float>(elapsed_) / static_cast<float>(frames_));
}

void CTransition::Update() {
  if (!running_) return;
  ++elapsed_;
  if (elapsed_ >= frames_) {
    running_ = false;
    if (!keep_) delete this;
  }
}

bool CTransition::DescribeDraw(DrawKey& key) {
  if (running_) return false;
  key.Add(0);
  return true;
}

bool CTransition::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  (void)target;
  if (running_) return false;
  reach = TaskDrawReach{};
  reach.onlyPaints = true;
  return true;
}

void CTransition::Draw() {
  if (!running_) return;
  const int v = Value();
  if (hasRule_) {
    if (rule_ < 0) return;  // a rule that failed to load: the old picture is gone
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_GraphWithBlendGraph(0, 0, captured_.Graph(), 0, rule_, v, range_);
    return;
  }
  const int alpha = 255 - v;
  if (alpha <= 0) return;
  captured_.DrawRotated(0, 0, 0, alpha, 100.0f, 100.0f, 0.0);
}
