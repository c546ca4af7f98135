/*
 * Hands out rising serials from one shared counter, starting at 1.
 */
#include "engine/draw_key.h"

namespace {
uint64_t g_contentSerial = 0;
}

uint64_t NextContentSerial() { return ++g_contentSerial; }
