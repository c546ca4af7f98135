/*
 * Keeps a sprite at the mouse position plus a fixed offset and hides the system's pointer
 * meanwhile. Update copies the position; Draw, ReachOfDraw and DescribeDraw each compute the same
 * place from it, so their arguments must change together.
 */
#include "adv/mouse_cursor.h"

#include "engine/main.h"

CAdvGraphicMouseCursor::CAdvGraphicMouseCursor(const std::string& file, float offsetX, float offsetY)
    : Task(kPriority), OffsetX(offsetX), OffsetY(offsetY) {
  Key = kTaskKey;
  // StandIns is a count, not a flag: when a new cursor is made before the old one is deleted it
  // goes 1, 2, 1, and the pointer stays hidden throughout.
  sprite_.Load(file, {.motionOption = 1, .loop = true});
  // The system's pointer hides while this one is drawn.
  if (TheMain) ++TheMain->MouseCursor.StandIns;
}

CAdvGraphicMouseCursor::~CAdvGraphicMouseCursor() {
  if (TheMain && TheMain->MouseCursor.StandIns > 0) --TheMain->MouseCursor.StandIns;
}

void CAdvGraphicMouseCursor::Update() {
  if (!TheMain) return;
  MouseX = static_cast<float>(TheMain->Input.MouseX);
  MouseY = static_cast<float>(TheMain->Input.MouseY);
}

void CAdvGraphicMouseCursor::Draw() {
  // Always frame 0: the cursor does not animate.
  sprite_.Draw(0, static_cast<int>(MouseX + OffsetX), static_cast<int>(MouseY + OffsetY), 1.0f, 1.0f, 1.0f, 0, 0);
}

bool CAdvGraphicMouseCursor::ReachOfDraw(const TaskRect& target, TaskDrawReach& reach) {
  (void)target;
  reach = sprite_.ReachOfDraw(static_cast<int>(MouseX + OffsetX), static_cast<int>(MouseY + OffsetY), 1.0f, 1.0f, 1.0f,
                              0, 0);
  return true;
}

bool CAdvGraphicMouseCursor::DescribeDraw(DrawKey& key) {
  return sprite_.DescribeDraw(key, static_cast<int>(MouseX + OffsetX), static_cast<int>(MouseY + OffsetY), 1.0f, 1.0f,
                              1.0f, 0, 0);
}
