#include "script/symbol_table.h"

#include <cstdlib>
#include <cstring>

#include "script/keywords.h"

namespace {

int32_t HashBytes(const char* name, size_t n) {
  uint32_t h = 0;  // unsigned arithmetic gives the 32-bit wrap without overflow
  while (n > 0) {
    --n;
    // Bytes count as signed: the stored tables were hashed that way.
    // NOLINTNEXTLINE(bugprone-signed-char-misuse)
    int32_t c = static_cast<signed char>(name[n]);
    h = static_cast<uint32_t>(c) + h * 137u;
  }
  int32_t s = static_cast<int32_t>(h);
  if (s == INT32_MIN) return 0;
  return std::abs(s) % kScriptSymbolCount;
}

}  // namespace

int32_t HashSymbol(const char* name) { return HashBytes(name, std::strlen(name)); }

ScriptSymbol* ScriptSymbolTable::Record(int index) { return reinterpret_cast<ScriptSymbol*>(block_->Symbols[index]); }

const ScriptSymbol* ScriptSymbolTable::Record(int index) const {
  return reinterpret_cast<const ScriptSymbol*>(block_->Symbols[index]);
}

void ScriptSymbolTable::Clear() {
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    ScriptSymbol* r = Record(i);
    std::memset(r->Name, 0, sizeof r->Name);
    r->Value = 0.0f;
    r->Code = TK_NAME;
    r->Next = 0;
  }
  block_->SymbolOverflowNext = kScriptSymbolCount - 1;
  block_->SymbolTableLead = 0;
}

int ScriptSymbolTable::CountNamed() const {
  int n = 0;
  for (int i = 0; i < kScriptSymbolCount; ++i) {
    if (Record(i)->Name[0] != '\0') ++n;
  }
  return n;
}

ScriptSymbol* ScriptSymbolTable::Find(const char* name, int mode, SymbolError* error) {
  if (error) *error = SymbolError::None;
  if (!name) name = "";
  char key[kSymbolNameMax + 1];
  const size_t len = ::strnlen(name, kSymbolNameMax);
  std::memcpy(key, name, len);
  key[len] = '\0';

  // An empty name marks a free record, so it never names one: look-ups of
  // it miss (mode 0) or get the scratch record.
  if (len == 0) {
    if (mode == kSymbolMustExist) {
      if (error) *error = SymbolError::Missing;
      return nullptr;
    }
    std::memset(&scratch_, 0, sizeof scratch_);
    scratch_.Code = TK_NAME;
    return &scratch_;
  }

  const int home = HashBytes(key, len);
  int r = home;
  for (int steps = 0;; ++steps) {
    ScriptSymbol* rec = Record(r);
    if (rec->Name[0] == key[0] && std::memcmp(rec->Name, key, len + 1) == 0) {
      if (mode == kSymbolCreate && error) *error = SymbolError::Duplicate;
      return rec;
    }
    int32_t next = rec->Next;
    if (next <= 0 || next >= kScriptSymbolCount || steps >= kScriptSymbolCount) break;
    r = next;
  }

  if (mode == kSymbolMustExist) {
    if (error) *error = SymbolError::Missing;
    return nullptr;
  }

  ScriptSymbol* homeRec = Record(home);
  if (homeRec->Name[0] == '\0') {
    CopyTextField(homeRec->Name, sizeof homeRec->Name, key);
    return homeRec;
  }

  int32_t n = block_->SymbolOverflowNext;
  if (n > kScriptSymbolCount - 1) n = kScriptSymbolCount - 1;  // damaged block
  // Record 0 cannot be linked into a chain (a link of 0 ends it), so the
  // overflow search stops above it.
  while (n >= 1 && Record(n)->Name[0] != '\0') --n;
  if (n < 1) {
    block_->SymbolOverflowNext = -1;
    if (error) *error = SymbolError::Overflow;
    std::memset(&scratch_, 0, sizeof scratch_);
    CopyTextField(scratch_.Name, sizeof scratch_.Name, key);
    scratch_.Code = TK_NAME;
    return &scratch_;
  }
  block_->SymbolOverflowNext = n;
  Record(r)->Next = n;
  ScriptSymbol* rec = Record(n);
  CopyTextField(rec->Name, sizeof rec->Name, key);
  return rec;
}
