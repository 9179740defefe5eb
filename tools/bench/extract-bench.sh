#!/usr/bin/env bash
# Extraction benchmark: ExtractArchive's own time, measured inside the
# process under Wine, against native `unzip -o -q` extracting the same
# archive onto the same file system (the sandbox's drive D:) in the same
# run; MB/s of unpacked data and the extracting process's peak private
# memory. Builds nothing: pass the built program and the archives.
#
# Usage: tools/bench/extract-bench.sh EXTRACT_BENCH_EXE ARCHIVE [ARCHIVE...]
#   e.g. cmake --build build/windows --target extract_bench bench_archive
#        tools/bench/extract-bench.sh build/windows/tools/bench/extract_bench.exe \
#            build/windows/payload/bench-payload.zip build/windows/payload/payload.zip
# RUNS (default 3) runs of each; the best time of each side is compared.
set -euo pipefail
[ $# -ge 2 ] || { sed -n '2,13p' "$0"; exit 2; }
bench_exe="$(realpath "$1")"; shift
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sandbox.sh"
sandbox_start
runs="${RUNS:-3}"
work="$SANDBOX_DRIVE_D/extract-bench"
trap 'rm -rf "$work"' EXIT

for archive in "$@"; do
  archive="$(realpath "$archive")"
  unpacked=$(python3 -c 'import sys, zipfile; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' "$archive")
  best_ours="" best_unzip="" peak=0 before=0
  for run in $(seq "$runs"); do
    rm -rf "$work"; mkdir -p "$work"; sync
    line="$(wine "$bench_exe" "$(sandbox_winpath "$archive")" 'D:\extract-bench\ours' </dev/null 2>/dev/null | tr -d '\r')"
    case "$line" in *result=1*) ;; *) echo "extraction failed: $line" >&2; exit 1;; esac
    secs=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    peak=$(sed -n 's/.*peak_private=\([0-9]*\).*/\1/p' <<<"$line")
    before=$(sed -n 's/.*private_before=\([0-9]*\).*/\1/p' <<<"$line")
    rm -rf "$work"; mkdir -p "$work"; sync
    start=$(date +%s.%N)
    unzip -o -q "$archive" -d "$work/unzip"
    end=$(date +%s.%N)
    native=$(echo "$end - $start" | bc -l)
    best_ours=$(python3 -c "print(min(x for x in [$secs, ${best_ours:-1e9}]))")
    best_unzip=$(python3 -c "print(min(x for x in [$native, ${best_unzip:-1e9}]))")
    printf '  run %d: ExtractArchive %.3f s, unzip %.3f s\n' "$run" "$secs" "$native"
  done
  python3 - "$archive" "$unpacked" "$best_ours" "$best_unzip" "$peak" "$before" <<'PY'
import os, sys
archive, unpacked, ours, unzip, peak, before = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
print("%s: %d bytes packed, %d unpacked" % (os.path.basename(archive), os.path.getsize(archive), unpacked))
print("  ExtractArchive (in process, best): %.3f s   %.1f MB/s" % (ours, unpacked / ours / 1e6))
print("  unzip -o -q (wall, best):          %.3f s   %.1f MB/s" % (unzip, unpacked / unzip / 1e6))
print("  ratio ExtractArchive / unzip:      %.2f" % (ours / unzip))
print("  peak private memory:               %.2f MB (PeakPagefileUsage)" % (peak / 2**20))
PY
done
