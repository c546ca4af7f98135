// Whether a button being added to a group takes clicks. A disabled button is
// still shown (at half strength) where the group draws disabled buttons.
#pragma once

enum class ButtonState : bool { Disabled = false, Enabled = true };

inline ButtonState ButtonStateOf(bool enabled) { return enabled ? ButtonState::Enabled : ButtonState::Disabled; }
