#!/bin/bash
# CPU of the program while the sample's first line waits for its click (the
# lantern figure of layer 12 moves all the time, so every frame is drawn),
# per renderer, three ways in one run:
#   culled    the program as it is: tasks hidden under an opaque picture
#             (the showcase under the park's background) are not drawn
#   drawn     the same with ZORBE_DRAW_HIDDEN=1: every task drawn, as before
#             the culling
#   floor     the same line in a copy of the sample without the showcase
#             picture (nothing behind the background at all): what the line
#             costs when nothing hidden is drawn
#   whole     the program with ZORBE_WHOLE_FRAMES=1: every frame drawn whole,
#             as before frames were drawn only where they changed (compare
#             with culled: WAYS="culled whole")
#   copied    the program with ZORBE_FRAMES_IN_MAIN_SCREEN=1: every frame
#             drawn into the main screen and copied into the back buffer, as
#             before a GPU renderer took the frame in the back buffer itself
#             (compare with culled: WAYS="culled copied")
#   swapped   the program with ZORBE_GL_NO_PART_PRESENT=1: every GL frame
#             swapped whole, as before a frame changed in one part showed
#             that part alone (compare with culled: WAYS="culled swapped")
#   texture   the program with ZORBE_GL3_NO_DIRECT=1 ZORBE_GL2_NO_DIRECT=1:
#             the GL screen kept in its texture and copied into the window,
#             as before a window showing it at its own size with margins
#             took it (compare with culled, in full screen on a display
#             that letterboxes it at scale one: FULL_SCREEN=1
#             DISPLAY_SIZE=1280x1024 WAYS="culled texture")
# Runs alternate (culled, drawn, floor, culled, ...) so that a drift of the
# machine's load falls on all alike. Each run starts a copy of the sample
# whose scenario goes straight to the first scene (the title's "New game"
# does the same), waits for the first line to be shown (the traced
# "zorbe: message 1"), lets it settle, then reads the process's CPU ticks
# (/proc/PID/stat, user + system) over SECONDS.
#
# SCENE picks what waits on screen:
#   moving    the sample's first line, its lantern moving (the default)
#   still     a line over the same park and figure, nothing moving
#   title     the sample's title screen, waiting for a choice (the traced
#             start of its music is the signal)
#   menu      the moving line with the system menu open over it: Escape is
#             pressed through XTest once the line shows, and the traced
#             "dialog shown" is the signal (needs python3 and libXtst)
#
# FULL_SCREEN=1 starts the program in full screen (--fullscreen) on the
# 1920 x 1080 display: the 1280 x 720 game is shown at 1.5 times its size,
# placed from the screen's texture on GL. DISPLAY_SIZE sets the display's
# size (1920x1080 by default; 1280x1024 shows the game at scale one with
# margins above and below).
#
#   [SCENE=...] [WAYS="..."] [FULL_SCREEN=1] bench/waiting_line_cpu.sh [BUILD_DIR] [SECONDS] [RUNS] [RENDERERS]
#     defaults: build/rel, 10, 3, "software gl3"; WAYS "culled drawn floor"
#   (gl3 and gl2 run on whatever GL the display has, llvmpipe included:
#   ZORBE_GL_ALLOW_SOFTWARE=1)
# The figures depend on the cores the run may use: llvmpipe starts a
# rasteriser thread per core and wakes them all for every batch of draws it
# runs. In a window, medians of 5 on a quiet machine, the moving line cost
# gl3 and gl2 2.0 to 2.7 and 2.3 to 2.4 times software's CPU on two cores
# (CORES=0,1, the reference machine's figure; runs on two days: 58 to 70
# and 59 to 69 ticks against 26 to 29), and 3.5 times on eight (138 and 139
# against 39). The line's first second on GL holds
# llvmpipe compiling its shaders (about ten times a steady second's CPU);
# the settling time keeps it out.
# CORES names the cores the display server and the program run on (every
# core by default; bench/private_display.sh); the display is the bench's
# own (Xvfb picks a free number and tells it), and the games are copies in
# a temporary folder.
# Printed: each run's ticks, then per renderer the medians of each way and
# each way's ratio to culled (the goal: culled / floor near 1.0), and the
# load; then the display server's ticks over the same seconds.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_display.sh
. "$here/bench/private_display.sh"
# shellcheck source=bench/player_home.sh
. "$here/bench/player_home.sh"
bench_cores
build=$(cd "${1:-$here/build/rel}" && pwd)
seconds=${2:-10}
runs=${3:-3}
renderers=${4:-software gl3}
zorbe=$build/zorbe
[ -x "$zorbe" ] || { echo "no program at $zorbe (build the zorbe target first)" >&2; exit 1; }
for tool in Xvfb xwininfo iconv; do
  command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, x11-utils, libc-bin)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorbe_waiting_line_XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

# ---- the two games: the sample, and the sample without its showcase ------------
scene=${SCENE:-moving}
signal='zorbe: message 1 '
case $scene in
  moving | still | menu) ;;
  title) signal='zorbe: sound bgm.title\.ogg' ;;
  *) echo "SCENE is moving, still, title or menu" >&2; exit 1 ;;
esac
# A first scenario that goes to the first scene at once (moving), or shows
# a line of its own over the first scene's park and figure (still).
make_game() {
  local game=$1
  cp -r "$here/sample" "$game"
  [ "$scene" = title ] && return
  if [ "$scene" = moving ] || [ "$scene" = menu ]; then
    printf 'GOTO FIRST_SCENE\r\n' >"$game/data/scenario/bench_start.txt"
  else
    printf '%s\r\n' 'ADVMENUON' 'LAYERLOAD 0, "bg\park.png"' 'LAYERLOAD 10, "chara\aoi.png", 200, 160' 'WAIT 30' '' \
      '【あおい】' '「こんにちは！　ＺＯＲＢＥの公園へようこそ。」' '' |
      iconv -f UTF-8 -t CP932 >"$game/data/scenario/bench_start.txt"
  fi
  sed -i '0,/<scenario>/s||<scenario>scenario\\bench_start.txt</scenario>\n  <scenario>|' "$game/data/system.xml"
}
make_game "$work/sample"
make_game "$work/no_showcase"
rm "$work/no_showcase/data/showcase.png"

# ---- a private display -------------------------------------------------------------
display_size=${DISPLAY_SIZE:-1920x1080}
[[ "$display_size" =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || { echo "DISPLAY_SIZE is WIDTHxHEIGHT" >&2; exit 1; }
start_private_display "$work" "${display_size}x24"

ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The pointer to the middle of the display (over the centred window: the keys
# go where the pointer is, there being no window manager), then Escape.
press_escape() {
  python3 - "$display" "$((${display_size%x*} / 2))" "$((${display_size#*x} / 2))" <<'PY'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
dpy = ctypes.c_void_p(x11.XOpenDisplay(sys.argv[1].encode()))
if not dpy.value:
    sys.exit("no display " + sys.argv[1])
xtst.XTestFakeMotionEvent(dpy, -1, int(sys.argv[2]), int(sys.argv[3]), 0)
escape = x11.XKeysymToKeycode(dpy, ctypes.c_ulong(0xFF1B))
for down in (1, 0):
    xtst.XTestFakeKeyEvent(dpy, escape, down, 0)
x11.XSync(dpy, 0)
x11.XCloseDisplay(dpy)
PY
}

# run_one RENDERER WAY: prints the ticks of SECONDS on the waiting line.
run_one() {
  local renderer=$1 way=$2 game=$work/sample home log pid c0 c1
  local env=(-u ZORBE_DRAW_HIDDEN -u ZORBE_GL_ALLOW_SOFTWARE -u ZORBE_GPU_BACKEND -u ZORBE_WHOLE_FRAMES
    -u ZORBE_FRAMES_IN_MAIN_SCREEN -u ZORBE_GL_NO_PART_PRESENT -u ZORBE_GL3_NO_DIRECT -u ZORBE_GL2_NO_DIRECT) asked=() s0 s1
  [ "${FULL_SCREEN:-0}" = 1 ] && asked+=(--fullscreen)
  case $renderer in
    software) asked+=(--software) ;;
    *) env+=(ZORBE_GL_ALLOW_SOFTWARE=1 ZORBE_GPU_BACKEND="$renderer") ;;
  esac
  case $way in
    drawn) env+=(ZORBE_DRAW_HIDDEN=1) ;;
    floor) game=$work/no_showcase ;;
    whole) env+=(ZORBE_WHOLE_FRAMES=1) ;;
    copied) env+=(ZORBE_FRAMES_IN_MAIN_SCREEN=1) ;;
    swapped) env+=(ZORBE_GL_NO_PART_PRESENT=1) ;;
    texture) env+=(ZORBE_GL3_NO_DIRECT=1 ZORBE_GL2_NO_DIRECT=1) ;;
  esac
  home=$(new_player_home "$work")
  log=$home/stderr
  (cd "$game" && exec "${pinned[@]}" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME "${env[@]}" HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" DISPLAY="$display" \
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy ZORBE_TRACE_MESSAGES=1 "$zorbe" "${asked[@]}" >/dev/null 2>"$log") &
  pid=$!
  for _ in $(seq 2400); do
    grep -q "$signal" "$log" && break
    kill -0 "$pid" 2>/dev/null || { echo "$renderer/$way ended before its first line" >&2; cat "$log" >&2; return 1; }
    sleep 0.025
  done
  grep -q "$signal" "$log" || { echo "$renderer/$way: not shown" >&2; cat "$log" >&2; kill -TERM "$pid"; return 1; }
  if [ "$scene" = menu ]; then
    # A press the window does not take yet (it has just been shown) is made
    # again.
    for _ in 1 2 3 4 5; do
      press_escape
      for _ in $(seq 80); do
        grep -q 'zorbe: dialog shown' "$log" && break 2
        sleep 0.025
      done
    done
    grep -q 'zorbe: dialog shown' "$log" || { echo "$renderer/$way: the menu did not open" >&2; kill -TERM "$pid"; return 1; }
  fi
  # The line reveals (the title fades in), then waits.
  sleep 3
  c0=$(ticks_of "$pid")
  s0=$(ticks_of "$xvfb_pid")
  sleep "$seconds"
  c1=$(ticks_of "$pid")
  s1=$(ticks_of "$xvfb_pid")
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$((c1 - c0)) $((s1 - s0))"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print "-"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }

ways=${WAYS:-culled drawn floor}
echo "scene: $scene$([ "${FULL_SCREEN:-0}" = 1 ] && echo ", full screen"), display $display_size, cores $cores; load before: $(uptime)"
for renderer in $renderers; do
  for way in $ways; do : >"$work/$renderer.$way" && : >"$work/$renderer.$way.server"; done
done
for run in $(seq "$runs"); do
  for renderer in $renderers; do
    for way in $ways; do
      read -r ticks server < <(run_one "$renderer" "$way") || true
      # A run that failed has said why.
      [ -n "${ticks:-}" ] || exit 1
      echo "$ticks" >>"$work/$renderer.$way"
      echo "$server" >>"$work/$renderer.$way.server"
      printf 'run %d %-9s %-7s %6s ticks over %s s (X server %s)\n' "$run" "$renderer" "$way" "$ticks" "$seconds" \
        "$server"
    done
  done
done
echo "load after: $(uptime)"
hz=$(getconf CLK_TCK)
printf '%-9s' renderer
for way in $ways; do printf ' %8s' "$way"; done
for way in $ways; do [ "$way" = culled ] || printf ' %12s' "culled/$way"; done
printf ' %14s\n' "culled core%"
for renderer in $renderers; do
  printf '%-9s' "$renderer"
  for way in $ways; do printf ' %8s' "$(median <"$work/$renderer.$way")"; done
  c=$(median <"$work/$renderer.culled" 2>/dev/null || echo -)
  for way in $ways; do [ "$way" = culled ] || printf ' %12s' "$(ratio "$c" "$(median <"$work/$renderer.$way")")"; done
  printf ' %14s\n' "$(awk -v c="$c" -v hz="$hz" -v s="$seconds" 'BEGIN {if (c + 0 > 0 || c == "0") printf "%.1f", 100 * c / hz / s; else print "-"}')"
done
# What the display server spent meanwhile (it puts the frames a renderer
# shows on screen: the whole window at a swap, only the changed part at a
# software present or a GL part present).
echo "X server ticks over the same seconds (medians):"
for renderer in $renderers; do
  printf '%-9s' "$renderer"
  for way in $ways; do printf ' %8s' "$(median <"$work/$renderer.$way.server")"; done
  printf '\n'
done
