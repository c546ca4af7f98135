# shellcheck shell=bash
# new_player_home PARENT: makes and prints a new home folder under PARENT
# for one start of the program, as on a machine where it has started before:
# the one-time notice that 3D drawing is not available has been said. On a
# display whose GL is software (Xvfb's llvmpipe), a first start on the
# default device chain shows that notice in a box that waits for a click
# before the game goes on, and a bench watching the window would read the
# box over it as the game's first picture. The program's folders follow
# this home alone when XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME are
# unset.
new_player_home() {
  local home
  home=$(mktemp -d "$1/home_XXXXXX") || return 1
  mkdir -p "$home/.config/zorbe" &&
    echo "The player was told that 3D drawing is not available here." >"$home/.config/zorbe/no-3d-notice" &&
    echo "$home"
}
