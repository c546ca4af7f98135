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
// The same on a worker, so the game's start does not wait for the writes:
// which files the game carries is decided here, the compare and the writes
// happen on the worker. A lookup of one of its files in the cache folder
// waits for it (WaitForBuiltinMaterial), and so does the program's end.
void ProvideBuiltinMaterialsInBackground(const std::string& dataPath, const std::string& updatePath,
                                         const std::string& cacheFolder);
// Waits until the worker has finished (at once when none runs); the number
// of files its last run wrote.
int WaitForBuiltinMaterials();
// Waits for the worker only when it is to write `path` (a cache-folder
// path, any letter case and separator): lookups of other files go on.
void WaitForBuiltinMaterial(const std::string& path);

// Tests: hold the worker before its first write (true) or let it go; how
// many callers wait for it now.
void BuiltinMaterials_TestHoldWorker(bool hold);
int BuiltinMaterials_TestWaiting();
