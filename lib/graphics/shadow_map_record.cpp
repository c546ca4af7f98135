/*
 * Resolves a shadow-map handle to its record, rejecting negative handles and other types before
 * the look-up and, unless allowed, loading ones after.
 */
#include "lib/graphics/shadow_map_record.h"

namespace DaDor {

ShadowMapRecord* ShadowMapHandle_GetRecord(int handle, int allowLoading) {
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeShadowMap) return nullptr;
  HandleEntryHeader* h = Handle_GetEntry(handle);
  if (!h || (!allowLoading && h->asyncLoadCount != 0)) return nullptr;
  return reinterpret_cast<ShadowMapRecord*>(h);
}

}  // namespace DaDor
