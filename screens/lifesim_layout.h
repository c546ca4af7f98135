// The game screen's size as the life-simulation screens lay themselves out:
// 1280 x 720 before the main object exists.
#pragma once

#include "engine/main.h"

inline int LifesimScreenWidth() { return TheMain && TheMain->ScreenWidth > 0 ? TheMain->ScreenWidth : 1280; }
inline int LifesimScreenHeight() { return TheMain && TheMain->ScreenHeight > 0 ? TheMain->ScreenHeight : 720; }
