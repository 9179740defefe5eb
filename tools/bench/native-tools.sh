# The native extractors the benchmarks hold the installer against, each
# timed extracting the same archive onto the same file system. Sourced by
# install-bench.sh and extract-bench.sh.
NATIVE_TOOLS=(unzip 7z bsdtar)

# native_once TOOL ARCHIVE DEST: extracts ARCHIVE into the fresh folder
# DEST with TOOL; prints its wall seconds.
native_once() {
  local tool="$1" archive="$2" dest="$3"
  rm -rf "$dest"; mkdir -p "$dest"; sync
  python3 - "$tool" "$archive" "$dest" <<'PY'
import subprocess, sys, time
tool, archive, dest = sys.argv[1:4]
command = {"unzip": ["unzip", "-o", "-q", archive, "-d", dest],
           "7z": ["7z", "x", "-y", "-bd", "-o" + dest, archive],
           "bsdtar": ["bsdtar", "-xf", archive, "-C", dest]}[tool]
start = time.perf_counter()
subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
print("%.6f" % (time.perf_counter() - start))
PY
  rm -rf "$dest"
}
