// The input the life-simulation screens read: the main object's, unless a
// test set one. Their buttons are plain buttons (screens/plain_button.h).
#pragma once

#include "engine/input.h"

const CInput* LifeSimInput();
void SetLifeSimInput(const CInput* input);
