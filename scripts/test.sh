#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs every test.
# Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh test
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
# The window's tests render offscreen; no display needed.
QT_QPA_PLATFORM=offscreen ctest --preset default -j "$jobs"

# The core and the batch command once more under the address and undefined-behaviour sanitizers.
if [ "${PUENTIA_SIN_SANITIZADORES:-}" != "1" ]; then
  cmake --preset asan >/dev/null
  cmake --build --preset asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset asan -j "$jobs"
fi

# The fuzz targets, built with clang, for twenty seconds each on their seed corpora and the
# findings of earlier runs.
if [ "${PUENTIA_SIN_FUZZ:-}" != "1" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  bash fuzz/correr.sh 20
fi
