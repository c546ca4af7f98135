// The script's symbol table: 8,500 records of 140 bytes inside the game-state
// block, so that a save slot stores every variable, label position and
// return entry with it. Records are found through a hash of the name and a
// chain of `Next` links; a name whose home slot is taken gets a record from
// the top of the table downward. Records are never freed.
#pragma once
#include <cstdint>

#include "engine/game_state.h"

#pragma pack(push, 1)
struct ScriptSymbol {
  char Name[128];  // upper-case, zero-terminated; empty = free record
  float Value;     // variable value; labels, macros and return entries: a line number
  int32_t Code;    // token code: 4097 for variables and labels, else a keyword's
  int32_t Next;    // next record of the same hash chain; 0 ends the chain
};
#pragma pack(pop)
static_assert(sizeof(ScriptSymbol) == kScriptSymbolSize);

constexpr int kSymbolNameMax = 127;  // bytes of a name without its terminator

// Lookup modes.
constexpr int kSymbolMustExist = 0;
constexpr int kSymbolFindOrCreate = 1;
constexpr int kSymbolCreate = 2;

// Hash of a name: h := byte + h * 137 over the bytes from the last to the
// first (bytes as signed chars, 32-bit wrapping), then |h| mod 8500; a hash
// whose absolute value does not fit gives 0.
int32_t HashSymbol(const char* name);

enum class SymbolError {
  None,
  Missing,    // mode 0: the name is not in the table
  Duplicate,  // mode 2: the name is already there (the record is returned)
  Overflow,   // no free record left: the table's scratch record is returned
};

// A view of the table in a game-state block.
class ScriptSymbolTable {
 public:
  explicit ScriptSymbolTable(GameStateBlock* block) : block_(block) {}

  // Every record empty (value 0, code 4097, next 0), the overflow index at
  // 8499 and the word in front of the table 0.
  void Clear();

  // Looks the name up (names longer than 127 bytes are cut to 127). Returns
  // null only for a missing name in mode 0. When the table is full a new
  // name gets the scratch record, which lies outside the block and is shared
  // by every name that did not fit, so callers always get a usable record.
  // A chain damaged in a loaded block (a link outside the table or a loop)
  // ends where the damage starts. An empty (or null) name names no record:
  // mode 0 misses, the other modes get the scratch record.
  ScriptSymbol* Find(const char* name, int mode, SymbolError* error = nullptr);

  ScriptSymbol* Record(int index);
  const ScriptSymbol* Record(int index) const;
  bool IsScratch(const ScriptSymbol* record) const { return record == &scratch_; }
  // Records with a name.
  int CountNamed() const;
  GameStateBlock* Block() const { return block_; }

 private:
  GameStateBlock* block_;
  ScriptSymbol scratch_{};
};
