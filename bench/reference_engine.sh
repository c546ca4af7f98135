#!/bin/bash
# Start-up, idle, memory and shut-down of the built program beside a
# comparable SDL engine, ONScripter from Debian (installed here, for this
# bench only: the project itself never needs it), each showing one
# background and one line of text in its own window on one private Xvfb
# display. Runs alternate (zorbe, zorbe --software, reference, zorbe, ...) so
# that a drift of the machine's speed falls on all alike.
#
#   [CORES=...] [BEFORE=PROGRAM] [KINDS="..."] bench/reference_engine.sh [BUILD_DIR] [RUNS]
#   (defaults: build/rel, 5)
#
# CORES names the cores the display server and the engines run on (every
# core by default; bench/private_display.sh). The display is the bench's own
# (Xvfb picks a free number and tells it); every game, the sample's too,
# runs from a copy in a temporary folder.
#
# Per run and engine:
#   start_ms    exec -> the window is viewable
#   frame_ms    exec -> the window shows its first picture (its contents are
#               no longer one plain colour), read the same way for both
#   idle_cpu    share of one core used while the line waits for a click
#               (5 s, after the line has been shown and has settled)
#   threads     threads of the process while it waits
#   peak_mb     peak resident memory (VmHWM) at that moment
#   pss_mb      proportional set size at that moment (shared library pages
#               counted by the share each process has of them)
#   end_ms      SIGTERM (the window manager's close) -> the process has ended
#               (zorbe stores the player's progress on the way)
# Engines: zorbe on its default device chain (on this display's llvmpipe it
# draws in software; every row starts as on a machine where the program has
# started before, its one-time notice that 3D drawing is not available said:
# bench/player_home.sh), zorbe_sw with --software, zorbe_gl3 and zorbe_gl2 on
# that GL back end over llvmpipe (ZORBE_GL_ALLOW_SOFTWARE=1), zorbe_probe on
# its default chain on a display whose GL the start cannot judge (SDL may
# choose Wayland there: the X server is not asked) with no renderer verdict
# kept yet (a first start: the renderer probe runs), the reference.
# BEFORE names an earlier build of the program: its default start runs as
# the row zorbe_before in the same runs, for a figure before and after a
# change. KINDS keeps only the rows it names (the reference always runs).
# Printed: each run, then the medians and each zorbe / reference; then the
# idle CPU of the sample's title screen for each zorbe renderer (no
# reference has that game), beside the software renderer's; then, per
# renderer of SAMPLE_KINDS (default zorbe_sw zorbe_gl3 zorbe_gl2), the
# sample's load page (the title's LOAD clicked, the pointer moved off the
# cards, the page standing still) beside the sample's first line (New game's
# line, its lantern moving: shown at start, and reached from the title's New
# game, whose peak takes in the title's), a still line (nothing moving) and
# the still line with the title's music and the game's own pointer going
# (what the title under the page has): idle CPU and peak memory, the page's
# peak / each first line's, the page's peak / the reference's, and the
# page's CPU / the still line's, silent and with the music.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=bench/private_display.sh
. "$here/bench/private_display.sh"
# shellcheck source=bench/player_home.sh
. "$here/bench/player_home.sh"
bench_cores
build=$(cd "${1:-$here/build/rel}" && pwd)
runs=${2:-5}
zorbe=$build/zorbe
[ -x "$zorbe" ] || { echo "no program at $zorbe (build the zorbe target first)" >&2; exit 1; }

reference=/usr/games/onscripter
if [ ! -x "$reference" ]; then
  echo "installing the reference engine (Debian package onscripter)" >&2
  DEBIAN_FRONTEND=noninteractive apt-get install -y onscripter >/dev/null
fi
for tool in Xvfb xwininfo xwd python3; do
  command -v "$tool" >/dev/null || { echo "needs $tool (xvfb, x11-apps, x11-utils, python3)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/zorbe_reference_XXXXXX")
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work" 2>/dev/null || true
}
trap cleanup EXIT

# ---- the two games: one background, one line -------------------------------
"$zorbe" --new "$work/zorbe_game" >/dev/null
zgame=$work/zorbe_game
scenario=$(find "$zgame" -iname start.txt | head -1)
line='「夕方の公園は静かで、一行の言葉がクリックを待っています。」'
printf 'LABEL TITLE\r\nBG "bg\\room.png"\r\n\r\n%s\r\n\r\n' "$line" | iconv -f UTF-8 -t CP932 >"$scenario"
zbg=$(find "$zgame" -iname room.png | head -1)
ztitle=$(sed -n "s/.*<windowtitle>\(.*\)<\/windowtitle>.*/\1/p" "$zgame"/zorbe.define 2>/dev/null | head -1)

ogame=$work/reference_game
mkdir -p "$ogame"
cp "$zbg" "$ogame/bg.png"
cp "$here/sample/zorbe.otf" "$ogame/default.ttf"
printf ';$V2000G100S1280,720\r\n*define\r\ncaption "reference"\r\ngame\r\n*start\r\nbg "bg.png",1\r\n%s@\r\nend\r\n' "$line" |
  iconv -f UTF-8 -t CP932 >"$ogame/0.txt"

# ---- a private display ---------------------------------------------------------
start_private_display "$work" 1920x1080x24

now_ms() { echo $(($(date +%s%N) / 1000000)); }
ticks_of() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)

# watch TITLE PID: prints the moments (ms since the epoch) the window whose
# title starts with TITLE became viewable and showed a picture, or fails
# when PID ends first (bench/window_watch.py).
watch() { python3 "$here/bench/window_watch.py" "$display" "$1" "$2" | cut -d' ' -f1,2; }

# wait_logged PID LOG TEXT: waits until the program's log holds TEXT (a
# grep pattern); fails with the log when the program ends first or it
# never comes.
wait_logged() {
  for _ in $(seq 2400); do
    grep -q "$3" "$2" && return 0
    kill -0 "$1" 2>/dev/null || break
    sleep 0.025
  done
  echo "never logged: $3" >&2
  cat "$2" >&2
  return 1
}

# pick_on_title PID LOG TITLE Y SIGNAL: clicks the sample title's button in
# the left column at height Y, waits until the log holds SIGNAL, then moves
# the pointer off the buttons. The title takes clicks once its music
# starts; a click the title did not take yet is made again.
pick_on_title() {
  wait_logged "$1" "$2" 'zorbe: sound bgm.title\.ogg' || return 1
  for _ in $(seq 20); do
    python3 "$here/bench/window_pointer.py" "$display" "$3" 640 "$4" click
    for _ in $(seq 40); do grep -q "$5" "$2" && break 2; sleep 0.05; done
  done
  wait_logged "$1" "$2" "$5" || return 1
  python3 "$here/bench/window_pointer.py" "$display" "$3" 40 700
}

# run_one KIND [GAME [SCENE]]: prints "start_ms frame_ms idle_cpu threads
# peak_mb pss_mb end_ms"; GAME (zorbe only) is the one-line game unless
# given. SCENE: line (measured once its first line shows), newgame (the
# title's New game clicked, measured once the first line shows), load (the
# title's LOAD clicked, measured once the page shows, the pointer beside
# the cards), else as soon as the window shows its picture.
run_one() {
  local kind=$1 game=${2:-$zgame} scene=${3:-} home pid title log start shown pictured seen t0 c0 c1 threads peak pss t1 end
  home=$(new_player_home "$work")
  log=$home/stderr
  start=$(now_ms)
  if [ "$kind" != reference ]; then
    local asked=() chosen=(-u ZORBE_GL_ALLOW_SOFTWARE -u ZORBE_GPU_BACKEND) video=(SDL_VIDEODRIVER=x11) program=$zorbe
    case $kind in
      zorbe_before) program=$BEFORE ;;
      zorbe_sw) asked=(--software) ;;
      zorbe_gl3 | zorbe_gl2) chosen=(ZORBE_GL_ALLOW_SOFTWARE=1 ZORBE_GPU_BACKEND="${kind#zorbe_}") ;;
      zorbe_probe) video=(-u SDL_VIDEODRIVER WAYLAND_DISPLAY=zorbe-bench-no-wayland) ;;
    esac
    title=${ztitle:-ZORBE}
    [ "$game" = "$zgame" ] || title=$(sed -n "s/.*<windowtitle>\(.*\)<\/windowtitle>.*/\1/p" "$game"/zorbe.define | head -1)
    (cd "$game" && exec "${pinned[@]}" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u ZORBE_TRACE_STARTUP "${chosen[@]}" "${video[@]}" HOME="$home" \
      TMPDIR="$home" XDG_RUNTIME_DIR="$home" DISPLAY="$display" SDL_AUDIODRIVER=dummy \
      ZORBE_TRACE_MESSAGES=1 ZORBE_EXIT_AFTER_FRAMES=100000000 "$program" "${asked[@]}" >/dev/null 2>"$log") &
  else
    title=reference
    (cd "$ogame" && exec "${pinned[@]}" env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" DISPLAY="$display" SDL_AUDIODRIVER=dummy \
      "$reference" --window -r "$ogame" >/dev/null 2>"$log") &
  fi
  pid=$!
  seen=$(watch "$title" "$pid") || { echo "$kind ended before its window showed" >&2; cat "$log" >&2; return 1; }
  read -r shown pictured <<<"$seen"
  # The line: zorbe says when it is shown (a run that never shows it, a
  # script error among others, fails with the program's messages); both get
  # time to settle.
  if [ "$scene" = line ]; then
    wait_logged "$pid" "$log" 'zorbe: message 1 ' || { kill -TERM "$pid" 2>/dev/null; return 1; }
  elif [ "$scene" = newgame ]; then
    # The first line as a player reaches it: the title's New game clicked
    # (the title's pictures are still held while the first scene loads).
    pick_on_title "$pid" "$log" "$title" 372 'zorbe: message 1 ' || { kill -TERM "$pid" 2>/dev/null; return 1; }
  elif [ "$scene" = load ]; then
    pick_on_title "$pid" "$log" "$title" 452 'zorbe: page loadconfig shown' || { kill -TERM "$pid" 2>/dev/null; return 1; }
  elif [ "$kind" != reference ] && [ "$game" = "$zgame" ]; then
    for _ in $(seq 2400); do
      grep -q 'zorbe: message 1' "$log" && break
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.025
    done
    if ! grep -q 'zorbe: message 1' "$log"; then
      echo "$kind: the line was not shown" >&2
      cat "$log" >&2
      kill -TERM "$pid" 2>/dev/null || true
      return 1
    fi
  fi
  sleep 1.5
  t0=$(now_ms)
  c0=$(ticks_of "$pid")
  sleep 5
  c1=$(ticks_of "$pid")
  t1=$(now_ms)
  threads=$(awk '/^Threads:/ {print $2}' "/proc/$pid/status")
  peak=$(awk '/^VmHWM:/ {printf "%.1f", $2 / 1024}' "/proc/$pid/status")
  pss=$(awk '/^Pss:/ {printf "%.1f", $2 / 1024}' "/proc/$pid/smaps_rollup")
  local cpu
  cpu=$(awk -v c="$((c1 - c0))" -v hz="$hz" -v ms="$((t1 - t0))" 'BEGIN {printf "%.1f", 100 * c / hz / (ms / 1000)}')
  local stop
  stop=$(now_ms)
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null || true
  end=$(now_ms)
  echo "$((shown - start)) $((pictured - start)) $cpu $threads $peak $pss $((end - stop))"
}

median() { sort -n | awk '{v[NR] = $1} END {if (NR) print v[int((NR + 1) / 2)]; else print "-"}'; }

kinds="${KINDS:-zorbe zorbe_sw zorbe_gl3 zorbe_gl2 zorbe_probe}"
[ -n "${BEFORE:-}" ] && kinds="zorbe_before $kinds"
kinds="$kinds reference"
echo "cores $cores; load before: $(uptime)"
printf '%-10s %9s %9s %9s %8s %8s %8s %7s\n' engine start_ms frame_ms idle_cpu% threads peak_mb pss_mb end_ms
for kind in $kinds; do : >"$work/$kind.txt"; done
for _ in $(seq "$runs"); do
  for kind in $kinds; do
    line=$(run_one "$kind")
    echo "$line" >>"$work/$kind.txt"
    # shellcheck disable=SC2086
    printf '%-10s %9s %9s %9s %8s %8s %8s %7s\n' "$kind" $line
  done
done
echo "medians of $runs:"
for kind in $kinds; do
  printf '%-10s' "$kind"
  for col in 1 2 3 4 5 6 7; do printf ' %9s' "$(cut -d' ' -f$col "$work/$kind.txt" | median)"; done
  echo
done
for kind in ${kinds% reference}; do
  printf '%-10s' "$kind/ref"
  for col in 1 2 3 4 5 6 7; do
    a=$(cut -d' ' -f$col "$work/$kind.txt" | median)
    b=$(cut -d' ' -f$col "$work/reference.txt" | median)
    printf ' %9s' "$(awk -v a="$a" -v b="$b" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')"
  done
  echo
done

# ---- the sample's title: idle CPU per renderer ---------------------------------
title_kinds="zorbe_sw zorbe_gl3 zorbe_gl2"
# The sample's title runs from a copy: the program writes nothing in the
# checkout.
cp -r "$here/sample" "$work/sample"
for kind in $title_kinds; do : >"$work/title_$kind.txt"; done
for _ in $(seq "$runs"); do
  for kind in $title_kinds; do
    line=$(run_one "$kind" "$work/sample")
    echo "$line" >>"$work/title_$kind.txt"
  done
done
echo "the sample's title, idle_cpu% (medians of $runs) and / zorbe_sw:"
sw=$(cut -d' ' -f3 "$work/title_zorbe_sw.txt" | median)
for kind in $title_kinds; do
  a=$(cut -d' ' -f3 "$work/title_$kind.txt" | median)
  printf '%-10s %9s %9s\n' "$kind" "$a" "$(awk -v a="$a" -v b="$sw" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}')"
done

# ---- the sample's load page beside its first line and a still line ------------
# The first line: a copy whose scenario goes to the first scene at once (the
# title's New game does the same); the still line: a line over the same
# park and figure with nothing moving. Each run of a renderer starts the
# three in turn.
sample_kinds="${SAMPLE_KINDS:-zorbe_sw zorbe_gl3 zorbe_gl2}"
first_game=$work/first_line
still_game=$work/still_line
music_game=$work/still_music
for game in "$first_game" "$still_game" "$music_game"; do
  cp -r "$here/sample" "$game"
  sed -i '0,/<scenario>/s||<scenario>scenario\\bench_start.txt</scenario>\n  <scenario>|' "$game/data/system.xml"
done
printf 'GOTO FIRST_SCENE\r\n' >"$first_game/data/scenario/bench_start.txt"
printf '%s\r\n' 'ADVMENUON' 'LAYERLOAD 0, "bg\park.png"' 'LAYERLOAD 10, "chara\aoi.png", 200, 160' 'WAIT 30' '' \
  '【あおい】' '「こんにちは！　ＺＯＲＢＥの公園へようこそ。」' '' |
  iconv -f UTF-8 -t CP932 >"$still_game/data/scenario/bench_start.txt"
# The still line with what the title under the load page has going: its
# music and the game's own pointer.
printf '%s\r\n' 'BGM "bgm\title.ogg"' 'MOUSECURSOR_SET "system\cursor\star.png", 16, 16' >"$music_game/data/scenario/bench_start.txt"
cat "$still_game/data/scenario/bench_start.txt" >>"$music_game/data/scenario/bench_start.txt"
for kind in $sample_kinds; do
  for scene in first newgame still music load; do : >"$work/sample_${kind}_$scene.txt"; done
done
for _ in $(seq "$runs"); do
  for kind in $sample_kinds; do
    line=$(run_one "$kind" "$first_game" line)
    echo "$line" >>"$work/sample_${kind}_first.txt"
    line=$(run_one "$kind" "$work/sample" newgame)
    echo "$line" >>"$work/sample_${kind}_newgame.txt"
    line=$(run_one "$kind" "$still_game" line)
    echo "$line" >>"$work/sample_${kind}_still.txt"
    line=$(run_one "$kind" "$music_game" line)
    echo "$line" >>"$work/sample_${kind}_music.txt"
    line=$(run_one "$kind" "$work/sample" load)
    echo "$line" >>"$work/sample_${kind}_load.txt"
  done
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
scene_median() { cut -d' ' -f"$3" "$work/sample_${1}_$2.txt" | median; }
ref_peak=$(cut -d' ' -f5 "$work/reference.txt" | median)
echo "the sample's load page, open and still, beside its first line and a still line (medians of $runs):"
printf '%-10s %9s %9s %9s %9s %9s %9s %9s %9s %10s %10s %10s %10s %10s\n' engine first_cpu% first_mb newgame_mb \
  still_cpu% still_mb music_cpu% load_cpu% load_mb load/first load/newgame load/ref load/still load/music
for kind in $sample_kinds; do
  printf '%-10s %9s %9s %9s %9s %9s %9s %9s %9s %10s %10s %10s %10s %10s\n' "$kind" "$(scene_median "$kind" first 3)" \
    "$(scene_median "$kind" first 5)" "$(scene_median "$kind" newgame 5)" "$(scene_median "$kind" still 3)" \
    "$(scene_median "$kind" still 5)" "$(scene_median "$kind" music 3)" "$(scene_median "$kind" load 3)" \
    "$(scene_median "$kind" load 5)" "$(ratio "$(scene_median "$kind" load 5)" "$(scene_median "$kind" first 5)")" \
    "$(ratio "$(scene_median "$kind" load 5)" "$(scene_median "$kind" newgame 5)")" \
    "$(ratio "$(scene_median "$kind" load 5)" "$ref_peak")" \
    "$(ratio "$(scene_median "$kind" load 3)" "$(scene_median "$kind" still 3)")" \
    "$(ratio "$(scene_median "$kind" load 3)" "$(scene_median "$kind" music 3)")"
done
echo "(load/first, load/newgame and load/ref: peak memory; load/still and load/music: idle CPU; first: the first"
echo " line shown at start, newgame: the same line reached from the title's New game, its peak taking in the title;"
echo " music: the still line with the title's music and the game's own pointer, as under the load page)"
