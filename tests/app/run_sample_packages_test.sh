#!/usr/bin/env bash
# tools/run-sample installs what building and playing need, and none of the
# test, benchmark and lint tools (tools/test installs those).
set -euo pipefail
root="$1"
grep -q 'tools/install-deps --play' "$root/tools/run-sample" || { echo "run-sample does not ask for --play"; exit 1; }
play=$("$root/tools/install-deps" --play --list)
all=$("$root/tools/install-deps" --list)
for p in libsdl2-dev libfreetype-dev libavcodec-dev cmake ninja-build xfonts-base; do
  grep -qx "$p" <<<"$play" || { echo "--play leaves out $p"; exit 1; }
done
for p in libgtest-dev libgmock-dev libbenchmark-dev xvfb x11-apps libxtst6 clang-format clang-tidy; do
  if grep -qx "$p" <<<"$play"; then echo "--play installs $p"; exit 1; fi
  grep -qx "$p" <<<"$all" || { echo "the full list leaves out $p"; exit 1; }
done
echo "run-sample installs $(wc -l <<<"$play") packages of $(wc -l <<<"$all")"
