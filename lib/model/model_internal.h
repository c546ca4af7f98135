// What the model module's sources share: the module state.
#pragma once
#include <cstddef>

#include "lib/model/model_records.h"

namespace DaDor {

struct ModelModuleState {
  int started;
  ModelMesh** meshLists;  // three lists of meshListCapacity entries
  int meshListCapacity;
  ModelEntry* pending;                 // the pending pack draw
  int white, black, fourStep, smooth;  // built-in texture graphs, -1 until made
  int transparencyPass;
  int doubleMatrices;
};
extern ModelModuleState ModelModule;

}  // namespace DaDor
