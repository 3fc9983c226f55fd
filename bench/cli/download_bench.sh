#!/usr/bin/env bash
# Wall time of `morvid download` of a 32 KB image on simulated ICEs with a
# full-speed USB command latency (2 ms per command), on one ICE and with
# --all over 4 and 16 ICEs: gang programming should take about the time of
# one ICE. The ICE commands of one download are derived from the time one
# ICE takes at a long latency (20 ms) against none: every command waits its
# latency once, the rest of the run does not change.
# Usage: download_bench.sh MORVID [RUNS]   (the best of RUNS runs is shown)
set -euo pipefail
morvid="$1"
runs="${2:-3}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
image="$work/image32k.hex"
bash "$here/make_image.sh" 32768 "$image"
latency_us=2000
probe_latency_us=20000

# best_ms COUNT LATENCY_US: the fastest of $runs downloads, in milliseconds.
best_ms() {
  local count="$1" latency="$2" best="" i start end ms
  local all=()
  if ((count > 1)); then all=(--all); fi
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/ice" && mkdir -p "$work/ice"
    start=$(date +%s%N)
    "$morvid" --sim "count=$count,latency_us=$latency,store=$work/ice" --chip TK7325 --project "$work/project" -q \
      download "${all[@]}" "$image" >/dev/null 2>&1 || { echo "download failed" >&2; exit 1; }
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [[ -z $best || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

none=$(best_ms 1 0)
probe=$(best_ms 1 "$probe_latency_us")
echo "ICE commands per download: $(((probe - none) * 1000 / probe_latency_us)) (one ICE: ${none} ms without latency, ${probe} ms at ${probe_latency_us} us)"
printf '%-12s %10s %12s\n' "ICEs" "wall ms" "vs one ICE"
single=""
for count in 1 4 16; do
  ms=$(best_ms "$count" "$latency_us")
  if [[ -z $single ]]; then single=$ms; fi
  label="$count (--all)"
  if ((count == 1)); then label="1 (single)"; fi
  printf '%-12s %10d %11sx\n' "$label" "$ms" "$(awk -v a="$ms" -v b="$single" 'BEGIN { printf "%.2f", a / b }')"
done
