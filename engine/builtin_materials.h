// The engine's own material files (the wait indicator, the effect sprites
// and the download bar) are built into the program. A game that carries a
// file of the same name (in its data folder, its archive or its update
// folder) uses its own; for every other one the built-in copy is written to
// the cache folder, which the picture lookup searches last.
#pragma once
#include <cstddef>
#include <span>
#include <string>

struct EmbeddedFile {
  const char* name;  // below the data folder, '\' separated
  const unsigned char* bytes;
  size_t size;
};

// Writes the built-in copy of each material file the game does not carry
// below `cacheFolder` + `dataPath` (a copy already there with the same bytes
// is left alone). The number of files written; a file that cannot be
// written is passed over (its load reports it as before).
int ProvideBuiltinMaterials(const std::string& dataPath, const std::string& updatePath, const std::string& cacheFolder);
