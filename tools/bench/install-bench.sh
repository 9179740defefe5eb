#!/usr/bin/env bash
# Install-run benchmark: whole install runs of real installers under Wine
# in the sandbox, driven as the end-to-end tests drive them (drive D:, the
# install label pressed, the closing message box answered), timed from the
# press to the box minus the run's fixed 2,000 ms settling wait; beside it
# the extraction alone (extract_bench's in-process ExtractArchive time for
# the archive the installer embeds), and the installer process's peak
# private memory read from outside (install_probe). Builds nothing.
#
# Usage: tools/bench/install-bench.sh BUILD_DIR INSTALLER ARCHIVE [INSTALLER ARCHIVE...]
#   BUILD_DIR holds tools/bench/{install_probe,extract_bench}.exe and
#   tools/testdriver/testdriver.exe; each INSTALLER embeds its ARCHIVE.
#   e.g. cmake --build build/windows --target install_probe extract_bench testdriver bench_archive
#        cmake --preset windows -B build/bench-installer -DVELMORA_PAYLOAD=$PWD/build/windows/payload/bench-payload.zip \
#            -DVELMORA_DIST_DIR=$PWD/build/bench-installer/dist
#        cmake --build build/bench-installer --target VelmoraSetup
#        tools/bench/install-bench.sh build/windows \
#            build/windows/dist/VelmoraSetup.exe build/windows/payload/payload.zip \
#            build/bench-installer/dist/VelmoraSetup.exe build/windows/payload/bench-payload.zip
# RUNS (default 3) runs of each; the best times are compared, the largest
# peak memory is reported. It installs on the sandbox's D: and removes
# what it installed at the end: give it a sandbox of its own
# (VELMORA_SANDBOX) or run it when no tests use the sandbox.
set -euo pipefail
[ $# -ge 3 ] && [ $(( ($# - 1) % 2 )) -eq 0 ] || { sed -n '2,23p' "$0"; exit 2; }
build="$(realpath "$1")"; shift
probe="$build/tools/bench/install_probe.exe"
extract="$build/tools/bench/extract_bench.exe"
driver="$build/tools/testdriver/testdriver.exe"
for f in "$probe" "$extract" "$driver"; do [ -f "$f" ] || { echo "missing $f" >&2; exit 2; }; done
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/sandbox.sh"
sandbox_start
runs="${RUNS:-3}"
settle=2.000  # the run's fixed wait for ended clients, in seconds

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

# One extraction of ARCHIVE in process; prints its seconds.
extract_once() {
  local line
  rm -rf "$work"; mkdir -p "$work"; sync
  line="$(wine "$extract" "$(sandbox_winpath "$1")" 'D:\install-bench\tree' </dev/null 2>/dev/null | tr -d '\r')"
  case "$line" in *result=1*) ;; *) echo "extraction failed: $line" >&2; return 1;; esac
  field seconds "$line"
}

summary=()
while [ $# -gt 0 ]; do
  installer="$1" archive="$2"; shift 2
  best_run="" best_extract="" peak=0 before=0
  for run in $(seq "$runs"); do
    read -r secs run_peak run_before run_at_box < <(install_once "$(realpath "$installer")")
    [ -n "${run_peak:-}" ] || { echo "the install run could not be measured" >&2; exit 1; }
    net=$(echo "$secs - $settle" | bc -l)
    ext=$(extract_once "$(realpath "$archive")")
    mb() { echo "$1 / 1048576" | bc -l; }
    printf '  run %d: install run %.3f s (%.3f s without the wait), extraction %.3f s;' "$run" "$secs" "$net" "$ext"
    printf ' private %.2f MB before the press, %.2f MB at the box, peak %.2f MB\n' \
      "$(mb "$run_before")" "$(mb "$run_at_box")" "$(mb "$run_peak")"
    best_run=$(python3 -c "print(min($net, ${best_run:-1e9}))")
    best_extract=$(python3 -c "print(min($ext, ${best_extract:-1e9}))")
    [ "$run_peak" -gt "$peak" ] && peak=$run_peak
    [ "$run_before" -gt "$before" ] && before=$run_before
  done
  summary+=("$(python3 - "$installer" "$archive" "$best_run" "$best_extract" "$peak" "$before" <<'PY'
import os, sys, zipfile
installer, archive, run, ext, peak, before = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
unpacked = sum(i.file_size for i in zipfile.ZipFile(archive).infolist())
print("%s (%s: %d bytes packed, %d unpacked)" % (installer, os.path.basename(archive), os.path.getsize(archive), unpacked))
print("  install run minus the 2,000 ms wait (best): %.3f s" % run)
print("  extraction alone (in process, best):        %.3f s" % ext)
print("  ratio install run / extraction:              %.2f" % (run / ext))
print("  installer peak private memory (largest):     %.2f MB (%.2f MB before the press)" % (peak / 2**20, before / 2**20))
PY
)")
done
printf '%s\n' "${summary[@]}"
