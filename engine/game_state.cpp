#include "engine/game_state.h"

#include <cstdio>

void FormatSaveDate(char (&field)[64], int year, int month, int day, int hour, int minute) {
  std::snprintf(field, sizeof field, "%04d/%02d/%02d %02d:%02d", year, month, day, hour, minute);
}
