# Shared by the shell benches (sourced, not run): the cores a bench runs on
# and a private Xvfb display of its own.
#
# CORES names the cores everything a bench starts runs on (the display
# server, the programs, busy loops), as taskset -c takes them ("0,1",
# "2-3"); every core of the machine by default. The figures depend on it:
# llvmpipe starts a rasteriser thread per core it may use.

# Sets `cores` from CORES (or every core) and checks it; `pinned` is the
# command prefix that runs a command on them.
bench_cores() {
  cores=${CORES:-0-$(($(nproc) - 1))}
  if ! taskset -c "$cores" true 2>/dev/null; then
    echo "CORES='$cores' names no cores this machine has (taskset -c form: 0,1 or 2-3)" >&2
    exit 2
  fi
  pinned=(taskset -c "$cores")
}

# start_private_display WORK SIZE: starts Xvfb (SIZE: WxHxDEPTH) on a
# display number the server picks itself among the free ones and tells
# back (-displayfd), so that no other server's display is ever used; sets
# `display` and `xvfb_pid` (the caller's cleanup kills it). Fails when the
# server does not come up.
start_private_display() {
  local work=$1 size=$2 told=$1/display_number
  : >"$told"
  "${pinned[@]}" Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3>"$told" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 400); do
    [ -s "$told" ] && grep -q '^[0-9][0-9]*$' "$told" && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.025
  done
  if ! grep -q '^[0-9][0-9]*$' "$told"; then
    echo "Xvfb did not come up" >&2
    exit 1
  fi
  display=:$(head -1 "$told")
}
