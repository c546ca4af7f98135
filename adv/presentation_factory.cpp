/*
 * Answers the scene's requests for presentation objects by making the concrete ones, keeping no
 * pointer itself. The backlog and the message window are built from the same stored layoutPath_;
 * the other arguments pass straight through, apart from the cursor offsets, which become floats.
 */
#include "adv/presentation_factory.h"

#include "adv/adv_layer.h"
#include "adv/message_window.h"
#include "adv/mouse_cursor.h"
#include "adv/transition.h"
#include "screens/backlog_window.h"

AdvBacklog* AdvScenePresentation::CreateBacklog() { return new CBacklogWindow(layoutPath_); }

AdvMessageWindow* AdvScenePresentation::CreateMessageWindow() { return new CAdvText(layoutPath_); }

Task* AdvScenePresentation::CreateMouseCursor(const std::string& file, int offsetX, int offsetY) {
  return new CAdvGraphicMouseCursor(file, static_cast<float>(offsetX), static_cast<float>(offsetY));
}

Task* AdvScenePresentation::CreateTransition(int frames, int range, bool keep, const std::string& ruleFile) {
  return new CTransition(frames, range, keep, ruleFile);
}

AdvLayer* AdvScenePresentation::CreateLayer(bool loopFlag, bool alphaMovie, const std::string& file) {
  return NewAdvLayer(loopFlag, alphaMovie, file);
}
