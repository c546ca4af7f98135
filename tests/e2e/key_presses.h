// Key presses for the end-to-end tests, made as a player makes them: a
// zero-length tap of a key, made once (a press the game did not act on is
// the fault, never made again to hide it), and waits on what the program
// logs or shows after it.
//
// Every wait first writes what it waits for to stderr, with the program's
// frame and the seconds since the run began ("[keys] frame 1234, 56 s: ..."),
// so that a run that stalls says at which step, and how far the program's
// frames had gone by then.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/e2e/e2e_harness.h"

namespace e2e {

// An X key symbol and the key code the program traces for it.
struct Key {
  unsigned long Sym;
  int Code;
  const char* Name;
};
constexpr Key kEnter{0xff0d, 28, "Enter"};
constexpr Key kSpace{0x20, 57, "Space"};
constexpr Key kDown{0xff54, 208, "Down"};
constexpr Key kUp{0xff52, 200, "Up"};
constexpr Key kLeft{0xff51, 203, "Left"};
constexpr Key kRight{0xff53, 205, "Right"};
constexpr Key kEscape{0xff1b, 1, "Escape"};
constexpr Key kLetterA{0x61, 30, "A"};

// The number after the last "<prefix>" in the log (-1: none), e.g. the
// button a page lit last.
inline int LastNumber(const std::string& log, const std::string& prefix) {
  const size_t at = log.rfind(prefix);
  if (at == std::string::npos) return -1;
  try {
    return std::stoi(log.substr(at + prefix.size()));
  } catch (...) {
    return -1;
  }
}

class KeyPlayer {
 public:
  explicit KeyPlayer(SampleRun& run) : run_(run) {}

  // Writes the step to stderr (see the top of the file).
  void Step(const std::string& what) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began_).count();
    std::fprintf(stderr, "[keys] frame %lld, %lld s: %s\n", run_.Frames(), static_cast<long long>(seconds),
                 what.c_str());
    std::fflush(stderr);
  }

  // One press of the key, made once: a poll of the game saw it and passed
  // it on.
  ::testing::AssertionResult Press(Key key) {
    Step(std::string("press ") + key.Name);
    const Took took = run_.KeyTap(key.Sym, key.Code);
    if (took == Took::Taken) return ::testing::AssertionSuccess();
    if (took == Took::Unseen && !run_.program.Running())
      return ::testing::AssertionFailure()
             << "the program ended (status " << run_.program.exitStatus << ") before " << key.Name << " reached it";
    return ::testing::AssertionFailure() << key.Name << " was " << ::testing::PrintToString(took) << " (frame "
                                         << run_.Frames() << ")";
  }

  // The key pressed once, and `text` logged once more after it.
  ::testing::AssertionResult PressFor(Key key, const std::string& text) {
    const int before = Count(run_.Log(), text);
    if (auto pressed = Press(key); !pressed) return pressed;
    return WaitForCount(text, before + 1);
  }

  // The key pressed until `text` has been logged once more (a press the
  // game was not ready for is made again after 60 frames).
  ::testing::AssertionResult PressUntilLogged(Key key, const std::string& text) {
    const int before = Count(run_.Log(), text);
    for (int i = 0; i < 10; ++i) {
      if (auto pressed = Press(key); !pressed) return pressed;
      Step("up to 60 frames for \"" + text + "\"");
      const long long from = run_.Frames();
      run_.WaitUntil([&] { return Count(run_.Log(), text) > before || run_.Frames() >= from + 60; });
      if (Count(run_.Log(), text) > before) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "ten presses of " << key.Name << " and no \"" << text << "\"";
  }

  // The key pressed until the screen shows what `shows` looks for (looked
  // at before every press, for up to 60 frames after each).
  ::testing::AssertionResult PressUntilShown(Key key, const std::function<bool(const Screenshot&)>& shows,
                                             const std::string& what) {
    for (int i = 0; i < 20; ++i) {
      Step("up to 60 frames for the screen to show " + what);
      const long long from = run_.Frames();
      bool shown = false;
      run_.WaitUntil(
          [&] {
            shown = run_.ScreenShows(shows);
            return shown || run_.Frames() >= from + 60;
          },
          SampleRun::kPatience, kShotMs);
      if (shown) return ::testing::AssertionSuccess();
      if (auto pressed = Press(key); !pressed) return pressed;
    }
    return ::testing::AssertionFailure() << "twenty presses of " << key.Name << " and the screen shows no " << what;
  }

  // The key pressed (each press once `text` followed it) until `until` has
  // been logged once more; at most `presses` presses.
  ::testing::AssertionResult PressUntilStep(Key key, const std::string& text, const std::string& until, int presses) {
    const int before = Count(run_.Log(), until);
    for (int i = 0; i < presses; ++i) {
      if (Count(run_.Log(), until) > before) return ::testing::AssertionSuccess();
      if (auto pressed = PressFor(key, text); !pressed) return pressed;
    }
    if (Count(run_.Log(), until) > before) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << presses << " presses of " << key.Name << " and no \"" << until << "\"";
  }

  // `text` logged `times` times in all.
  ::testing::AssertionResult WaitForCount(const std::string& text, int times) {
    Step("\"" + text + "\" logged " + std::to_string(times) + " times");
    if (run_.WaitForCount(text, times, SampleRun::kPatience)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" was not logged " << times << " times";
  }
  ::testing::AssertionResult WaitFor(const std::string& text) { return WaitForCount(text, 1); }

  // `done` holds (what it waits for named in the step).
  ::testing::AssertionResult WaitUntil(const std::string& what, const std::function<bool()>& done) {
    Step(what);
    if (run_.WaitUntil(done)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << what;
  }

 private:
  SampleRun& run_;
  std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
};

}  // namespace e2e
