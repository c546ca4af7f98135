// Fuzz target: the settings-file reader ("zorbe.ini") and its writer's text:
// whatever parses must format and parse back to the same sections.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CIniFile ini;
  ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
  int32_t n = 0;
  bool b = false;
  char text[16];
  ini.GetInt("SYSTEM", "SKIPSPEED", n);
  ini.GetBool("SYSTEM", "AUTOSAVE", b);
  ini.GetString("SYSTEM", "UUID", text, sizeof text);
  // What the writer's text reads back as is what was read: every section,
  // key and value, byte for byte.
  CIniFile again;
  again.Parse(ini.Format());
  if (again.Format() != ini.Format()) std::abort();
  if (again.sections().size() != ini.sections().size()) std::abort();
  for (size_t i = 0; i < ini.sections().size(); ++i)
    if (again.sections()[i].name != ini.sections()[i].name || again.sections()[i].values != ini.sections()[i].values)
      std::abort();
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  const std::string s = "//- zorbe config\n\n[SYSTEM]\nSKIPSPEED=80\nAUTOSAVE=1\nUUID=abc\n\n[PAD]\nSKIPBUTTON=3\n";
  seeds->emplace_back(s.begin(), s.end());
  // A value that ends in a CR of its own before the CR LF.
  const std::string crs = "[SYSTEM]\r\nUUID=abc\r\r\n";
  seeds->emplace_back(crs.begin(), crs.end());
}
