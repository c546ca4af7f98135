// The game screen's size and drawing offset as the life-simulation screens
// lay themselves out: 1280 x 720 and no offset before the main object and
// the configuration exist.
#pragma once

#include "engine/global_config.h"
#include "engine/main.h"

inline int LifesimScreenWidth() { return TheMain && TheMain->ScreenWidth > 0 ? TheMain->ScreenWidth : 1280; }
inline int LifesimScreenHeight() { return TheMain && TheMain->ScreenHeight > 0 ? TheMain->ScreenHeight : 720; }
inline int LifesimOffsetX() { return TheConfig ? TheConfig->DrawOffsetX : 0; }
inline int LifesimOffsetY() { return TheConfig ? TheConfig->DrawOffsetY : 0; }
