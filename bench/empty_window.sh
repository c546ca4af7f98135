#!/bin/bash
# How often the program's window is seen empty (its contents one plain
# colour) once it is viewable, under load: the program is started RUNS times
# per renderer on one private Xvfb display while LOAD busy loops of this
# script keep the processors busy, and from the moment its window is
# viewable its contents are read (as bench/reference_engine.sh reads
# frame_ms) until they show a picture. A run whose first read shows one
# plain colour counts as empty; empty_ms is how long it stayed so, as far
# as these reads (each a process of its own) can tell.
#
#   [CORES=...] bench/empty_window.sh [BUILD_DIR] [RUNS] [LOAD]
#     defaults: build/rel, 10, one busy loop per core of CORES
#
# CORES names the cores the display server, the program and the busy loops
# run on (every core by default; bench/private_display.sh). The display is
# the bench's own (Xvfb picks a free number and tells it); the game is made
# in a temporary folder.
#
# Renderers: zorbe on its default device chain (on this display's llvmpipe
# it draws in software; as on a later start, its one-time notice that 3D
# drawing is not available said: bench/player_home.sh), zorbe_gl3 and zorbe_gl2 on that GL back end over
# llvmpipe (ZORBE_GL_ALLOW_SOFTWARE=1).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_display.sh
. "$here/bench/private_display.sh"
# shellcheck source=bench/player_home.sh
. "$here/bench/player_home.sh"
bench_cores
build=$(cd "${1:-$here/build/rel}" && pwd)
runs=${2:-10}
load=${3:-$("${pinned[@]}" nproc)}
zorbe=$build/zorbe
[ -x "$zorbe" ] || { echo "no program at $zorbe (build the zorbe target first)" >&2; exit 1; }
for tool in Xvfb xwininfo xwd python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, x11-apps, x11-utils, python3)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorbe_empty_window_XXXXXX")
xvfb_pid=
busy=()
cleanup() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

"$zorbe" --new "$work/game" >/dev/null
game=$work/game
title=$(sed -n "s/.*<windowtitle>\(.*\)<\/windowtitle>.*/\1/p" "$game"/zorbe.define 2>/dev/null | head -1)
title=${title:-ZORBE}

start_private_display "$work" 1920x1080x24

for _ in $(seq "$load"); do
  "${pinned[@]}" bash -c 'while :; do :; done' &
  busy+=("$!")
done

# watch PID: prints "first_plain empty_ms" once the window of PID shows a
# picture: 1 and the time it stayed plain when the first read after it
# became viewable was one plain colour, else "0 0"; fails when PID ends first.
watch() {
  local seen viewable pictured plain
  seen=$(python3 "$here/bench/window_watch.py" "$display" "$title" "$1") || return 1
  read -r viewable pictured plain <<<"$seen"
  if [ "$plain" = 1 ]; then echo "1 $((pictured - viewable))"; else echo "0 0"; fi
}

kinds="zorbe zorbe_gl3 zorbe_gl2"
echo "load: $load busy loops on cores $cores; $(uptime)"
printf '%-10s %6s %8s %s\n' renderer runs empty empty_ms
for kind in $kinds; do
  empty=0
  times=()
  for _ in $(seq "$runs"); do
    home=$(new_player_home "$work")
    chosen=(-u ZORBE_GL_ALLOW_SOFTWARE -u ZORBE_GPU_BACKEND)
    case $kind in
      zorbe_gl3 | zorbe_gl2) chosen=(ZORBE_GL_ALLOW_SOFTWARE=1 ZORBE_GPU_BACKEND="${kind#zorbe_}") ;;
    esac
    (cd "$game" && exec "${pinned[@]}" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME "${chosen[@]}" HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" DISPLAY="$display" \
      SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZORBE_EXIT_AFTER_FRAMES=100000000 "$zorbe" >/dev/null 2>"$home/stderr") &
    pid=$!
    if seen=$(watch "$pid"); then
      read -r plain ms <<<"$seen"
      if [ "$plain" = 1 ]; then
        empty=$((empty + 1))
        times+=("$ms")
      fi
    else
      echo "$kind ended before its window showed" >&2
      cat "$home/stderr" >&2
    fi
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -rf "$home"
  done
  printf '%-10s %6s %8s %s\n' "$kind" "$runs" "$empty" "${times[*]:-}"
done
