// Checks of a game-state block read back from a save slot before the
// interpreter takes it over.
#pragma once
#include <string>

#include "engine/game_state.h"

// True when the block can be used: every symbol name, the resume file and
// every layer record name ends inside its field, the symbol chains stay
// inside the table and never loop, the call depths and the resume line are
// in range. Otherwise false with the reason in `why`. The other text fields
// (chara folders, choice, item, now-playing names) are terminated in place,
// and the symbol overflow index is clamped into the table.
bool CheckLoadedBlock(GameStateBlock& block, std::string* why);
