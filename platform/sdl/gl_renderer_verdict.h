// The renderer probe's verdict kept for the machine (platform/gpu.h): the
// GL renderer a context on this display has, or that none can be made,
// kept in a small file beside the identity of what decides it (the GL
// driver's files, the display's server, the devices, the environment's
// driver choices) and trusted on a later start only for that identity.
#pragma once
#include <string>

namespace platform {

// The identity of what decides the display's GL renderer, as a digest:
// `server` describes the display's server (its vendor, release and direct
// rendering extensions; empty where none is known), the rest is read here:
// the GL libraries and driver files (name, size, time and file number), the
// graphics devices and their kernel drivers, the variables that choose or
// override a driver, the video driver asked for, and the machine's id.
// Changes with any of them, so that a verdict is made again after a driver
// update, a new device or another setting.
std::string glDriverIdentity(const std::string& server);

// The verdict file's text for `identity`: the renderer, or (empty) that no
// GL context could be made. Empty when the renderer cannot be kept (longer
// than kVerdictRendererMost characters, or with characters other than
// printable ASCII).
inline constexpr size_t kVerdictRendererMost = 255;
inline constexpr size_t kVerdictFileMost = 1024;
std::string rendererVerdictText(const std::string& identity, const std::string& renderer);

// Reads a verdict file's text: true, with the renderer (empty: no GL
// context can be made), only for a text exactly as rendererVerdictText
// writes it for this identity. Anything else (another identity, another
// version, a cut or damaged file, stray bytes) is no verdict.
bool readRendererVerdict(const std::string& text, const std::string& identity, std::string* renderer);

// True for a text rendererVerdictText wrote for an identity other than
// `identity`: a verdict that is not damaged, only made for another driver.
bool verdictForAnotherIdentity(const std::string& text);

}  // namespace platform
