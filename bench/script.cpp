// Interpreter speed: statements per second of a 100,000-iteration FOR loop
// with arithmetic and a GOSUB, and tokenizer throughput over a 2 MB
// Shift-JIS scenario. The reference beside the tokenizer is a plain pass
// that only counts the line feeds of the same text (the memory floor).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "script/adv_script.h"

namespace {

// The program counts its GOSUB calls in B, so a full run ends with B at 100000, which the
// benchmark checks. GOTO FIN after NEXT keeps control from running on into SUB.
const char kLoop[] =
    "FOR I = 1 TO 100000\r\n"
    "A = A + I * 2 MOD 7 - (B / 3)\r\n"
    "GOSUB SUB\r\n"
    "NEXT\r\n"
    "GOTO FIN\r\n"
    "LABEL SUB\r\n"
    "B = B + 1\r\n"
    "RETURN\r\n"
    "LABEL FIN\r\n"
    "END\r\n";

// Needs the scenario text already set, because it walks every token from TextStart. Each label is
// stored as a symbol under its name plus a colon, so "SUB" becomes "SUB:".
void RegisterLabels(CAdvScript& s) {
  // What the loader's pre-scan does for LABEL lines.
  s.StartAt(s.TextStart);
  // Both conditions must hold, so a TK_EOF token met before the end of the text does not stop the
  // scan.
  while (!(s.CurrentToken == TK_EOF && s.AtEndOfText())) {
    if (s.CurrentToken == TK_LABEL) {
      s.GetToken();
      char name[128];
      CopyTextField(name, sizeof name, s.TokenText);
      StrCatChecked(name, ":");
      s.FindSymbol(name, kSymbolFindOrCreate)->Value = static_cast<float>(s.LineOfPosition(s.ReadPos - 1) + 2);
    }
    s.GetToken();
  }
}

void BM_ForLoopWithGosub(benchmark::State& state) {
  CAdvScript script;
  // The minus one leaves out the literal's terminating NUL.
  script.SetScenarioText(kLoop, sizeof kLoop - 1);
  RegisterLabels(script);
  int64_t statements = 0;
  for (auto _ : state) {
    // Empties the nesting stacks so that each iteration starts alike, whatever the run before left
    // on them.
    script.Block().GosubDepth = script.Block().ForDepth = script.Block().MacroDepth = 0;
    script.StartAt(script.TextStart);
    int frames = 0;
    // Each StepScript call counts as one frame. The cap of 100000 frames ends the loop if the
    // script never reaches END.
    while (script.CurrentToken != TK_END && script.RunFlag && frames < 100000) {
      script.StepScript();
      // The statements of a frame are its budget less what is left. A negative rest counts as 0,
      // so a frame never adds more than the whole budget.
      statements += CAdvScript::kStatementBudgetPerFrame - std::max(script.StatementBudget, 0);
      ++frames;
    }
    if (!script.RunFlag || script.GetVariable("B") < 100000) state.SkipWithError("loop did not finish");
    // Without this reset the next iteration would pass the check above on the old count.
    script.SetVariable("B", 0);
  }
  state.counters["statements/s"] = benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
  state.counters["iterations/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 100000.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ForLoopWithGosub)->Unit(benchmark::kMillisecond);

std::string Scenario2MB() {
  const std::string block =
      "# \x8f\xcd\x82\xcc\x8e\x6e\x82\xdc\x82\xe8 /* 章の始まり */\r\n"
      "BG \"bg\\room01.png\", 30\r\n"
      "CHARA 1, \"chara\\hero_smile.png\", 640, 0\r\n"
      "FLAG(3) = FLAG(3) + 1\r\n"
      "IF LOVE >= 10 AND FLAG(3) <> 0 THEN GOSUB EVENT_A\r\n"
      "<voice=\"v0001\">\x91\xbe\x98\x59\x81\x75\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x42\x81\x76 /* "
      "太郎「こんにちは。」 */\r\n"
      "\x8d\xa1\x93\xfa\x82\xe0\x82\xa2\x82\xa2\x93\x56\x8b\x43\x82\xbe\x82\xcb\x81\x42 /* 今日もいい天気だね。 */\r\n"
      "\r\n"
      "WAIT 30 // \x91\xd2\x82\xbf /* 待ち */\r\n"
      "SE \"se\\door.ogg\"\r\n"
      "MONEY_ADD 1500\r\n";
  std::string text;
  // The loop overshoots the target by less than one block, so room for one more block avoids any
  // reallocation while appending.
  text.reserve(2 * 1024 * 1024 + block.size());
  while (text.size() < 2 * 1024 * 1024) text += block;
  return text;
}

void BM_Tokenizer2MB(benchmark::State& state) {
  const std::string text = Scenario2MB();
  CAdvScript script;
  script.SetScenarioText(text);
  int64_t tokens = 0;
  for (auto _ : state) {
    script.StartAt(script.TextStart);
    while (!(script.CurrentToken == TK_EOF && script.AtEndOfText())) {
      script.GetToken();
      ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tokenizer2MB)->Unit(benchmark::kMillisecond);

void BM_LineFeedCount2MB(benchmark::State& state) {
  const std::string text = Scenario2MB();
  for (auto _ : state) {
    // DoNotOptimize keeps the unused count from being removed.
    benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\n'));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LineFeedCount2MB)->Unit(benchmark::kMillisecond);

}  // namespace
