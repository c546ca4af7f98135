// What a change of scene asks of its fade: the old picture goes over
// `Frames` frames, evenly (a cross-fade) or through a rule picture (a name
// under the data folder) whose border moves over `Range`.
#pragma once
#include <string>

struct TransitionSetup {
  enum class AtEnd : bool {
    Delete,  // the fade deletes itself when it ends
    Keep,    // it stays, at its end, until its owner deletes it
  };

  int Frames = 60;
  int Range = 255;
  AtEnd End = AtEnd::Delete;
  std::string RuleFile = {};  // empty: a cross-fade
};
