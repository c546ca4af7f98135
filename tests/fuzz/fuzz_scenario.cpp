// Fuzz target: the scenario reader over arbitrary bytes: the text is taken
// in, every token is read and the labels, macros and scenes are registered,
// as the loader does before a game starts. Statements are not run (a script
// may loop for ever by design).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "platform/dialog.h"
#include "script/adv_script.h"
#include "script/symbol_table.h"

namespace {

// The reader's error boxes are dropped (thousands of inputs are refused).
class QuietDialogs final : public platform::DialogSink {
 public:
  QuietDialogs() { platform::setDialogSink(this); }
  bool show(platform::DialogKind, const std::string&, const std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QuietDialogs quiet;
  static const auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  ScriptHost host;
  CAdvScript script(block.get(), &host);
  script.SetScenarioText(reinterpret_cast<const char*>(data), size);
  script.StartAt(script.TextStart);
  script.PreScanLabels(kSymbolCreate);
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto add = [seeds](const std::string& s) { seeds->emplace_back(s.begin(), s.end()); };
  add("LABEL START\r\nN = N + 1\r\n\x81\x79\x96\xbc\x81\x43voice01\x81\x7a\r\n\x82\xa0\x82\xa2\r\n\r\n"
      "IF N > 1 THEN GOTO START\r\nSCENE \"one\"\r\nMACRO M\r\nRETURN\r\nEND\r\n");
  add("\"LABEL\" NOTE: LABEL A\r\nGOSUB A\r\nFOR I = 1 TO 3\r\nNEXT\r\n[VAR]\r\n");
  add("LABEL");                  // a statement cut at the end of the text
  add(std::string("A\x82", 2));  // a lead byte at the very end
}
