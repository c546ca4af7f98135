#include "lib/graphics/backend_registry.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/file_path.h"
#include "lib/base/host_files.h"
#include "lib/base/library.h"
#include "lib/base/library_options.h"
#include "lib/base/log.h"
#include "lib/base/player_text.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw_state_record.h"
#include "platform/gpu.h"

namespace DaDor {

namespace {

std::vector<GraphicsBackendEntry>& Entries() {
  static std::vector<GraphicsBackendEntry> entries;
  return entries;
}

// The back-end objects the table made for the slots, and their entries.
struct MadeBackend {
  GraphicsBackend* backend = nullptr;
  void (*destroy)(GraphicsBackend*) = nullptr;
};
MadeBackend g_made[3];

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Takes back what the table made for the slot and puts back the slot
// without a device.
void Discard(DeviceSlot slot) {
  MadeBackend& made = g_made[DeviceSlotNumber(slot)];
  if (!made.backend) return;
  GraphicsDevice_SetBackend(slot, nullptr);
  made.destroy(made.backend);
  made = MadeBackend{};
}

// While a device of the chain starts: whether its context may be a
// software rasteriser, and the renderer of the first context the chain
// refused (the later GL back ends are passed over without being started).
bool g_refuseSoftware = false;
std::string g_refusedRenderer;

// The software rasteriser the renderer probe found; false when it found
// none or gave no answer.
bool ProbedSoftwareRasterizer(std::string* renderer) {
  std::string probed;
  bool software = false;
  if (!platform::gpuBackend().probedRenderer(&probed, &software) || !software) return false;
  *renderer = probed;
  return true;
}

// Whether the chain leaves GL out because the display's GL is not known
// yet (the probe finds it for the next start): unless a back end was asked
// for by name, whose first context then decides.
bool RendererNotKnown(const BackendChoice& choice) {
  return choice.name.empty() && platform::gpuBackend().rendererUnknown();
}

// The name the log uses for the back end of a slot.
const char* LogName(const GraphicsBackendEntry* entry, DeviceSlot slot) {
  if (entry) return entry->name;
  return slot == DeviceSlot::Primary ? "primary" : "fallback";
}

// A line of the log about the back ends: the Japanese, and the English after
// it unless the locale is Japanese (from the table of the player's texts).
void LogBackendLine(PlayerText id, std::initializer_list<std::string_view> args) {
  std::string text = PlayerText_Get(id, args);
  if (const size_t br = text.find('\n'); br != std::string::npos) text.replace(br, 1, " / ");
  text += '\n';  // a line of its own, as the log's formatted lines are
  Log_AddTextShiftJis(text.c_str());
}

// The line of a GL back end passed over for a software rasteriser.
void LogSoftwareRasterizer(const char* name, const std::string& renderer) {
  LogBackendLine(PlayerText::BackendSoftwareRasterizer, {name, renderer});
}

}  // namespace

int GraphicsBackend_Register(const GraphicsBackendEntry& entry) {
  if (!entry.name || !entry.name[0] || !entry.create || !entry.destroy) return -1;
  if (entry.slot != DeviceSlot::Primary && entry.slot != DeviceSlot::Fallback) return -1;
  std::vector<GraphicsBackendEntry>& entries = Entries();
  for (GraphicsBackendEntry& e : entries) {
    if (SameName(e.name, entry.name) || e.slot == entry.slot) {
      e = entry;
      return 0;
    }
  }
  entries.push_back(entry);
  return 0;
}

int GraphicsBackend_Unregister(const char* name) {
  std::vector<GraphicsBackendEntry>& entries = Entries();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (SameName(it->name, name)) {
      entries.erase(it);
      return 0;
    }
  }
  return -1;
}

const GraphicsBackendEntry* GraphicsBackend_ForSlot(DeviceSlot slot) {
  for (const GraphicsBackendEntry& e : Entries())
    if (e.slot == slot) return &e;
  return nullptr;
}

const GraphicsBackendEntry* GraphicsBackend_Named(const char* name) {
  for (const GraphicsBackendEntry& e : Entries())
    if (SameName(e.name, name)) return &e;
  return nullptr;
}

BackendChoice GraphicsBackend_Choice() {
  BackendChoice choice;
  choice.name = LibraryOptions_Get().gpuBackend;
  choice.allowSoftwareRasterizer = LibraryOptions_Get().glAllowSoftware;
  return choice;
}

bool GraphicsBackend_WantsGlWindow() {
  // The use-hardware setting as the draw-state record keeps it beside the
  // screen (Graphics_SetUseHardware writes both).
  if (DrawStateRecord.softwareOnlyRequest) return false;
  const BackendChoice choice = GraphicsBackend_Choice();
  for (const GraphicsBackendEntry& e : Entries()) {
    if (!e.needsGlWindow || !(choice.name.empty() || choice.name == e.name)) continue;
    // No back end would draw through GL on a software rasteriser, nor on a
    // GL not known yet.
    std::string probed;
    return choice.allowSoftwareRasterizer || !(ProbedSoftwareRasterizer(&probed) || RendererNotKnown(choice));
  }
  return false;
}

void GraphicsBackend_StartRendererProbe(const char* program, const std::string& verdictFileSjis) {
  const BackendChoice choice = GraphicsBackend_Choice();
  if (choice.name == "software" || choice.allowSoftwareRasterizer || !program) return;
  platform::startGlRendererProbe(program, kGraphicsRendererProbeArgument, verdictFileSjis);
}

void GraphicsBackend_ProbeRendererInBackground() {
  // A kept verdict file that is no verdict is left aside (the probe writes
  // a good one over it).
  if (const std::string why = platform::glRendererVerdictIgnored(); !why.empty())
    Log_AddTextWide((u"保存された GL の確認結果を使いません (" + File_SjisToUtf16(why) + u")\n").c_str());
  // Only a copy that holds the player's folders writes in them: one that
  // was refused, or runs without folders, leaves the probe alone.
  if (Library_LockedFolderCount() <= 0 || !platform::gpuBackend().rendererUnknown()) return;
  platform::startGlRendererProbeInBackground();
  Log_AddTextWide(u"この画面の GL を別のプロセスで確かめます (次の起動から使います)\n");
}

void GraphicsBackend_KeepRendererVerdict() {
  std::string file, text;
  if (!platform::takeGlRendererVerdict(&file, &text)) return;
  if (Library_LockedFolderCount() <= 0) return;
  std::string why;
  const std::u16string path = File_SjisToUtf16(file);
  if (HostFile_WriteRemade(file, text.data(), text.size(), &why))
    Log_AddTextWide((u"GL の確認結果を保存しました: " + path + u"\n").c_str());
  else
    Log_AddTextWide((u"GL の確認結果を保存できませんでした: " + path + u": " + File_SjisToUtf16(why) + u"\n").c_str());
}

void GraphicsBackend_EndRendererProbe() {
  platform::endGlRendererProbe();
  GraphicsBackend_KeepRendererVerdict();
}

bool GraphicsBackend_RendererUnknown() { return platform::gpuBackend().rendererUnknown(); }

int GraphicsBackend_RunRendererProbe() { return platform::runGlRendererProbe(LibraryOptions_Get().rendererProbeHangs); }

bool GraphicsBackend_RefusesRenderer(const std::string& renderer) {
  if (!g_refuseSoftware || !platform::isSoftwareRasterizer(renderer)) return false;
  g_refusedRenderer = renderer;
  return true;
}

int GraphicsBackend_StartSlot(DeviceSlot slot, const DeviceStart& start, const BackendChoice& choice) {
  if (slot != DeviceSlot::Primary && slot != DeviceSlot::Fallback) return -1;
  if (slot == DeviceSlot::Primary) g_refusedRenderer.clear();  // a new walk of the chain
  const GraphicsBackendEntry* entry = GraphicsBackend_ForSlot(slot);
  if (!choice.name.empty() && !(entry && choice.name == entry->name)) {
    if (entry) LogBackendLine(PlayerText::BackendNotChosen, {entry->name, choice.name});
    return -1;
  }
  const char* name = LogName(entry, slot);
  if (entry && entry->needsGlWindow && !choice.allowSoftwareRasterizer) {
    // The GL of this display is a software rasteriser (the probe said so,
    // or an earlier back end's first context): nothing of this one is made.
    std::string probed;
    if (!g_refusedRenderer.empty() || ProbedSoftwareRasterizer(&probed)) {
      LogSoftwareRasterizer(name, g_refusedRenderer.empty() ? probed : g_refusedRenderer);
      return -1;
    }
    if (RendererNotKnown(choice)) {
      LogBackendLine(PlayerText::BackendNotKnownYet, {name});
      return -1;
    }
  }
  if (entry) {
    Discard(slot);
    GraphicsBackend* made = entry->create();
    if (!made) {
      LogBackendLine(PlayerText::BackendNotMade, {name});
      return -1;
    }
    g_made[DeviceSlotNumber(slot)] = {made, entry->destroy};
    GraphicsDevice_SetBackend(slot, made);
  }
  const GraphicsBackendParts parts = GraphicsDevice_GetBackendParts(slot);
  GraphicsDevice_SelectSlot(slot);
  GraphicsDeviceCaps caps = {};
  auto passOver = [&](bool ended) {
    if (ended) parts.device->EndDevice();
    GraphicsDevice_PublishCapabilities(slot, GraphicsDeviceCaps{});
    GraphicsDevice_SelectSlot(DeviceSlot::Software);
    Discard(slot);
    return -1;
  };
  g_refuseSoftware = !choice.allowSoftwareRasterizer;
  const int started = parts.device->StartDevice(start, &caps);
  g_refuseSoftware = false;
  if (started != 0) {
    if (!g_refusedRenderer.empty())
      LogSoftwareRasterizer(name, g_refusedRenderer);
    else if (entry)
      LogBackendLine(PlayerText::BackendStartFailed, {name});
    return passOver(false);
  }
  const std::string description = parts.device->DeviceDescription();
  if (caps.softwareRasterizer && !choice.allowSoftwareRasterizer) {
    LogSoftwareRasterizer(name, description);
    return passOver(true);
  }
  if (!caps.draws2D && !(entry && choice.name == entry->name)) {
    LogBackendLine(PlayerText::BackendNo2D, {name});
    return passOver(true);
  }
  GraphicsDevice_PublishCapabilities(slot, caps);
  LogBackendLine(PlayerText::BackendStarted, {name, description});
  return 0;
}

int GraphicsBackend_EndActive() {
  const DeviceSlot slot = GraphicsDevice_ActiveSlot();
  if (slot == DeviceSlot::Primary || slot == DeviceSlot::Fallback) {
    GraphicsDevice_GetBackendParts(slot).device->EndDevice();
    GraphicsDevice_PublishCapabilities(slot, GraphicsDeviceCaps{});
    Discard(slot);
  }
  GraphicsDevice_SelectSlot(DeviceSlot::Software);
  return 0;
}

}  // namespace DaDor
