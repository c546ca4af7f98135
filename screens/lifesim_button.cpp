#include "screens/lifesim_button.h"

#include "engine/input.h"
#include "engine/main.h"

namespace {
const CInput* testInput = nullptr;
}

const CInput* LifeSimInput() { return testInput ? testInput : TheMain ? &TheMain->Input : nullptr; }
void SetLifeSimInput(const CInput* input) { testInput = input; }
