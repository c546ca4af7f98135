// Save slots kept in memory, for the fakes behind the save/load and settings
// screens: the text each slot holds and every call in order ("save 3",
// "load 3", "delete 3"). A slot reads back as a saved state carrying its
// text in the field the screen under test shows.
#pragma once
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_data.h"

namespace zorbe_test {

struct MemorySaveSlots {
  std::map<int, std::string> slots;
  std::vector<std::string> calls;
  std::string saveFolder;

  bool Save(int slot, const std::string& text) {
    calls.push_back("save " + std::to_string(slot));
    slots[slot] = text;
    return true;
  }
  bool Load(int slot) {
    calls.push_back("load " + std::to_string(slot));
    return true;
  }
  bool Delete(int slot) {
    calls.push_back("delete " + std::to_string(slot));
    slots.erase(slot);
    return true;
  }
  // Null for an empty slot; else a state saved on `date` with the slot's
  // text in `field`.
  template <size_t N>
  std::unique_ptr<CGameData> Read(int slot, const char* date, char (GameStateBlock::*field)[N]) const {
    const auto it = slots.find(slot);
    if (it == slots.end()) return nullptr;
    auto data = std::make_unique<CGameData>(saveFolder);
    std::strncpy(data->State().SaveDate, date, sizeof data->State().SaveDate - 1);
    std::strncpy(data->State().*field, it->second.c_str(), N - 1);
    return data;
  }
};

}  // namespace zorbe_test
