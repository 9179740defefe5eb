#!/usr/bin/env bash
# Extraction benchmark: ExtractArchive's own time, measured inside the
# process under Wine, against the native extractors (`unzip -o -q`, `7z x`,
# `bsdtar -xf`) extracting the same archive onto the same file system (the
# sandbox's drive D:) in the same run; MB/s of unpacked data, the worker
# threads used and the extracting process's peak private memory. Builds
# nothing: pass the built program and the archives.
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
source "$(dirname "${BASH_SOURCE[0]}")/native-tools.sh"
sandbox_start
runs="${RUNS:-3}"
work="$SANDBOX_DRIVE_D/extract-bench"
trap 'rm -rf "$work"' EXIT

for archive in "$@"; do
  archive="$(realpath "$archive")"
  unpacked=$(python3 -c 'import sys, zipfile; print(sum(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))' "$archive")
  best_ours="" natives="" peak=0 before=0
  for run in $(seq "$runs"); do
    rm -rf "$work"; mkdir -p "$work"; sync
    line="$(wine "$bench_exe" "$(sandbox_winpath "$archive")" 'D:\extract-bench\ours' </dev/null 2>/dev/null | tr -d '\r')"
    case "$line" in *result=1*) ;; *) echo "extraction failed: $line" >&2; exit 1;; esac
    secs=$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")
    peak=$(sed -n 's/.*peak_private=\([0-9]*\).*/\1/p' <<<"$line")
    before=$(sed -n 's/.*private_before=\([0-9]*\).*/\1/p' <<<"$line")
    threads=$(sed -n 's/.*threads=\([0-9]*\).*/\1/p' <<<"$line")
    rm -rf "$work"
    native_line=""
    for tool in "${NATIVE_TOOLS[@]}"; do
      native_line="$native_line $tool=$(native_once "$tool" "$archive" "$work/$tool")"
    done
    natives="$natives;$native_line"
    best_ours=$(python3 -c "print(min(x for x in [$secs, ${best_ours:-1e9}]))")
    printf '  run %d: ExtractArchive %.3f s (%s threads),%s\n' "$run" "$secs" "$threads" "$native_line"
  done
  python3 - "$archive" "$unpacked" "$best_ours" "$natives" "$peak" "$before" "$threads" <<'PY'
import os, sys
archive, unpacked, ours = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
peak, before, threads = int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]
best = {}
for line in sys.argv[4].split(";"):
    for tool, secs in (t.split("=") for t in line.split()):
        best[tool] = min(best.get(tool, 1e9), float(secs))
fastest = min(best, key=best.get)
print("%s: %d bytes packed, %d unpacked" % (os.path.basename(archive), os.path.getsize(archive), unpacked))
print("  ExtractArchive (in process, best): %.3f s   %.1f MB/s, %s worker threads" % (ours, unpacked / ours / 1e6, threads))
for tool, secs in best.items():
    print("  %-6s (wall, best):              %.3f s   %.1f MB/s" % (tool, secs, unpacked / secs / 1e6))
print("  ratio ExtractArchive / unzip:      %.2f" % (ours / best["unzip"]))
print("  ratio ExtractArchive / fastest:    %.2f (%s)" % (ours / best[fastest], fastest))
print("  peak private memory:               %.2f MB (PeakPagefileUsage)" % (peak / 2**20))
PY
done
