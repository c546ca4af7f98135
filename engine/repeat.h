// Whether a sound, an animation or a path starts again when it reaches its
// end.
#pragma once

enum class Repeat : bool { Once = false, Loop = true };

inline Repeat RepeatOf(bool loop) { return loop ? Repeat::Loop : Repeat::Once; }
