#!/usr/bin/env bash
# Install-run benchmark: whole install runs of real installers under Wine
# in the sandbox, driven as the end-to-end tests drive them (drive D:, the
# install label pressed, the closing message box answered), timed from the
# press to the box; the same run in process with every step it reports
# timed (install_steps, built with the same payload beside the installer),
# printed as a per-step breakdown; the native extractors `unzip -o -q`,
# `7z x` and `bsdtar -xf` on the same archive onto the same drive, run
# right after each install, the figures the run is held against, beside the
# extraction alone (extract_bench's in-process ExtractArchive time, with
# the worker threads it used); and the installer process's peak private
# memory read from outside (install_probe).
# The stopping of clients (with no client running) is reported apart, and
# the ratio is given with and without it. Builds nothing.
#
# Usage: tools/bench/install-bench.sh BUILD_DIR INSTALLER ARCHIVE [INSTALLER ARCHIVE...]
#   BUILD_DIR holds tools/bench/{install_probe,extract_bench}.exe and
#   tools/testdriver/testdriver.exe; each INSTALLER embeds its ARCHIVE, and
#   the folder above INSTALLER's folder holds tools/bench/install_steps.exe
#   built with the same payload.
#   e.g. cmake --build build/windows --target install_probe extract_bench install_steps testdriver bench_archive
#        cmake --preset windows -B build/bench-installer -DVELMORA_PAYLOAD=$PWD/build/windows/payload/bench-payload.zip \
#            -DVELMORA_DIST_DIR=$PWD/build/bench-installer/dist
#        cmake --build build/bench-installer --target VelmoraSetup install_steps
#        tools/bench/install-bench.sh build/windows \
#            build/dist/VelmoraSetup.exe build/windows/payload/payload.zip \
#            build/bench-installer/dist/VelmoraSetup.exe build/windows/payload/bench-payload.zip
#   Large payloads (made on demand, never committed):
#        tools/make_large_payload.py --unpacked-mb 600 --out /tmp/p600.zip
#   then a build folder configured with -DVELMORA_PAYLOAD=/tmp/p600.zip as above.
# RUNS (default 3; the goals are read at 5) runs of each, each install run
# followed by the native tools; the best times are compared, the largest
# peak memory is reported. It installs on the sandbox's D: and removes
# what it installed at the end: give it a sandbox of its own
# (VELMORA_SANDBOX) or run it when no tests use the sandbox.
set -euo pipefail
[ $# -ge 3 ] && [ $(( ($# - 1) % 2 )) -eq 0 ] || { sed -n '2,36p' "$0"; exit 2; }
build="$(realpath "$1")"; shift
probe="$build/tools/bench/install_probe.exe"
extract="$build/tools/bench/extract_bench.exe"
driver="$build/tools/testdriver/testdriver.exe"
for f in "$probe" "$extract" "$driver"; do [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }; done
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sandbox.sh"
source "$(dirname "${BASH_SOURCE[0]}")/native-tools.sh"
sandbox_start
runs="${RUNS:-3}"

title="Velmora商城客户端安装程序"
box_title="提示："
succeeded="恭喜，安装成功！"
label_x=312 label_y=206
product="Velmora商城"
root="$SANDBOX_DRIVE_D/$product"
downloads="$SANDBOX_DRIVE_D/install-bench-downloads"
work="$SANDBOX_DRIVE_D/install-bench"
desktop="$(sandbox_user_dir)/Desktop"
menu="$(sandbox_user_dir)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product"

remove_installation() {
  rm -rf "$root" "$menu" "$desktop/Velmora行情分析系统.lnk" "$desktop/$product.lnk"
}
installer_pid=""
cleanup() {
  [ -n "$installer_pid" ] && kill "$installer_pid" 2>/dev/null || true
  remove_installation
  wine reg delete "HKCU\\$product" /f </dev/null >/dev/null 2>&1 || true
  rm -rf "$work" "$downloads"
}
trap cleanup EXIT

run_driver() { wine "$driver" "$@" </dev/null 2>/dev/null | tr -d '\r'; }
field() { sed -n "s/.*\b$1=\([^ ]*\).*/\1/p" <<<"$2" | head -1; }

# One install run; prints "SECONDS PEAK BEFORE_PRESS AT_BOX" (bytes).
install_once() {
  local installer="$1" line box
  remove_installation
  rm -rf "$downloads"; mkdir -p "$downloads"
  cp "$installer" "$downloads/VelmoraSetup.exe"
  sync
  wine "$downloads/VelmoraSetup.exe" </dev/null >/dev/null 2>&1 &
  installer_pid=$!
  run_driver wait-window "$title" 30000 | grep -q '^window ' || { echo "no installer window" >&2; return 1; }
  run_driver choose-drive "$title" D | grep -q '^chosen=' || { echo "drive D: not offered" >&2; return 1; }
  line="$(wine "$probe" "$title" "$label_x" "$label_y" "$box_title" 300000 </dev/null 2>/dev/null | tr -d '\r')"
  box="$(run_driver answer-box "$box_title" 1 10000)"
  grep -qx "text=$succeeded" <<<"$box" || { echo "the install did not succeed: $box / $line" >&2; return 1; }
  wait "$installer_pid" || { echo "the installer ended with a failure" >&2; return 1; }
  installer_pid=""
  echo "$(field seconds "$line") $(field peak_private "$line") $(field private_before "$line") $(field private_at_box "$line")"
}

# One in-process run with its steps timed; prints its step lines.
steps_once() {
  local steps="$1"
  remove_installation
  wine "$steps" D </dev/null 2>/dev/null | tr -d '\r'
}

# One extraction of ARCHIVE in process; prints its seconds and threads.
extract_once() {
  local line
  rm -rf "$work"; mkdir -p "$work"; sync
  line="$(wine "$extract" "$(sandbox_winpath "$1")" 'D:\install-bench\tree' </dev/null 2>/dev/null | tr -d '\r')"
  rm -rf "$work"
  case "$line" in *result=1*) ;; *) echo "extraction failed: $line" >&2; return 1;; esac
  echo "$(field seconds "$line") $(field threads "$line")"
}

summary=()
while [ $# -gt 0 ]; do
  installer="$1" archive="$2"; shift 2
  steps_exe="$(dirname "$(dirname "$(realpath "$installer")")")/tools/bench/install_steps.exe"
  [ -f "$steps_exe" ] || steps_exe="$build/tools/bench/install_steps.exe"
  best_run="" best_net="" best_extract="" peak=0 before=0 best_steps="" best_total=""
  ratios="" natives=""
  for run in $(seq "$runs"); do
    read -r secs run_peak run_before run_at_box < <(install_once "$(realpath "$installer")")
    [ -n "${run_peak:-}" ] || { echo "the install run could not be measured" >&2; exit 1; }
    native_line=""
    for tool in "${NATIVE_TOOLS[@]}"; do
      native_line="$native_line $tool=$(native_once "$tool" "$(realpath "$archive")" "$work/$tool")"
    done
    natives="$natives;$native_line"
    unz=$(field unzip "$native_line")
    steps="$(steps_once "$steps_exe")"
    grep -q '^outcome=0 ' <<<"$steps" || { echo "the in-process run failed: $steps" >&2; exit 1; }
    clients=$(sed -n 's/^step="stop running clients" .*took_ms=\([0-9.]*\).*/\1/p' <<<"$steps")
    total=$(sed -n 's/^outcome=0 total_ms=\([0-9.]*\).*/\1/p' <<<"$steps")
    net=$(echo "$secs - ${clients:-0} / 1000" | bc -l)
    read -r ext threads < <(extract_once "$(realpath "$archive")")
    mb() { echo "$1 / 1048576" | bc -l; }
    printf '  run %d: press to box %.3f s (%.3f s without stopping clients), in process %.3f s,%s, extraction %.3f s (%s threads);' \
      "$run" "$secs" "$net" "$(echo "$total / 1000" | bc -l)" "$native_line" "$ext" "$threads"
    printf ' private %.2f MB before the press, %.2f MB at the box, peak %.2f MB\n' \
      "$(mb "$run_before")" "$(mb "$run_at_box")" "$(mb "$run_peak")"
    if [ -z "$best_total" ] || (( $(echo "$total < $best_total" | bc -l) )); then
      best_total=$total best_steps="$steps"
    fi
    # Run and unzip measured back to back: their ratio is the least
    # disturbed by what else the machine does meanwhile.
    ratios="$ratios $(echo "$net / $unz" | bc -l)"
    best_run=$(python3 -c "print(min($secs, ${best_run:-1e9}))")
    best_net=$(python3 -c "print(min($net, ${best_net:-1e9}))")
    best_extract=$(python3 -c "print(min($ext, ${best_extract:-1e9}))")
    [ "$run_peak" -gt "$peak" ] && peak=$run_peak
    [ "$run_before" -gt "$before" ] && before=$run_before
  done
  summary+=("$(python3 - "$installer" "$archive" "$best_run" "$best_net" "$best_extract" "$threads" "$peak" "$before" "$best_steps" "$ratios" "$natives" <<'PY'
import os, re, sys, zipfile
installer, archive = sys.argv[1], sys.argv[2]
run, net, ext = (float(v) for v in sys.argv[3:6])
threads = sys.argv[6]
peak, before = int(sys.argv[7]), int(sys.argv[8])
best = {}
for line in sys.argv[11].split(";"):
    for tool, secs in (t.split("=") for t in line.split()):
        best[tool] = min(best.get(tool, 1e9), float(secs))
unz = best["unzip"]
fastest_tool = min(best, key=best.get)
fastest = best[fastest_tool]
unpacked = sum(i.file_size for i in zipfile.ZipFile(archive).infolist())
print("%s (%s: %d bytes packed, %d unpacked)" % (installer, os.path.basename(archive), os.path.getsize(archive), unpacked))
print("  press to success box (best):                 %.3f s" % run)
print("  the same without stopping clients (best):    %.3f s" % net)
print("  native tools, same drive (best):             %s" % ", ".join("%s %.3f s" % (t, best[t]) for t in best))
print("  extraction alone (in process, best):         %.3f s, %s worker threads" % (ext, threads))
print("  ratio run / unzip:                           %.2f (%.2f with stopping clients)" % (net / unz, run / unz))
print("  ratio run / fastest (%-6s):                 %.2f (%.2f with stopping clients)" % (fastest_tool, net / fastest, run / fastest))
print("  ratio extraction / unzip, / fastest:         %.2f, %.2f" % (ext / unz, ext / fastest))
paired = sorted(float(r) for r in sys.argv[10].split())
print("  ratio run / unzip, run by run (median):      %.2f (of %s)" % (paired[len(paired) // 2], " ".join("%.2f" % r for r in paired)))
print("  installer peak private memory (largest):     %.2f MB (%.2f MB before the press)" % (peak / 2**20, before / 2**20))
print("  steps of the fastest in-process run (ms: ended at, took):")
for line in sys.argv[9].splitlines():
    step = re.match(r'step="([^"]*)" ', line)
    fields = dict(t.split("=", 1) for t in line[step.end() if step else 0:].split() if "=" in t)
    if step:
        fields["step"] = step.group(1)
        print("    %-32s %9.1f %9.1f%s" % (fields["step"], float(fields["at_ms"]), float(fields["took_ms"]),
                                         "" if fields["ok"] == "1" else "  (failed, error %s)" % fields["error"]))
    elif "total_ms" in fields:
        print("    %-32s %9.1f" % ("total", float(fields["total_ms"])))
PY
)")
done
printf '%s\n' "${summary[@]}"
