#!/usr/bin/env bash
# Runs each fuzz target for SEGUNDOS seconds on its seed corpus (never written to: new inputs go
# to a working copy) and stops with an error on the first finding, which it keeps.
# Usage: fuzz/correr.sh SEGUNDOS [CARPETA]   (CARPETA keeps corpora and findings; default: temporary)
# Needs the "fuzz" preset built: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
segundos=${1:?uso: fuzz/correr.sh SEGUNDOS [CARPETA]}
if [ -n "${2:-}" ]; then
  trabajo=$2
  mkdir -p "$trabajo"
else
  trabajo=$(mktemp -d)
  trap 'rm -rf "$trabajo"' EXIT
fi

fallos=0
for objetivo in exportar tabla importar; do
  mkdir -p "$trabajo/$objetivo/corpus"
  echo "fuzz_$objetivo: $segundos s"
  if ! build-fuzz/fuzz_$objetivo -max_total_time="$segundos" -timeout=10 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$trabajo/$objetivo/" \
      "$trabajo/$objetivo/corpus" "fuzz/corpus/$objetivo" >"$trabajo/$objetivo/log" 2>&1; then
    echo "HALLAZGO de fuzz_$objetivo:" >&2
    grep -a -m1 -A30 "HALLAZGO\|ERROR:" "$trabajo/$objetivo/log" >&2 || tail -n 40 "$trabajo/$objetivo/log" >&2
    ls "$trabajo/$objetivo"/crash-* "$trabajo/$objetivo"/timeout-* "$trabajo/$objetivo"/oom-* \
      "$trabajo/$objetivo"/leak-* 2>/dev/null >&2 || true
    fallos=1
  else
    grep -a "stat::number_of_executed_units" "$trabajo/$objetivo/log" || true
  fi
done
exit $fallos
