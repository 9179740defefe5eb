# The project's own Wine sandbox: a prefix inside build/, user shell
# folders that are real folders (never links into $HOME), no menu builder,
# ANSI code page 936 (or the one of VELMORA_LANG), a fixed drive D: and a
# removable drive E: mapped to
# folders of the sandbox. Z: (the Unix root) stays reachable for tests
# that read build outputs, but is typed as a network drive so that the
# installer never offers it as a fixed drive.
# Sourced by scripts/test, scripts/run and scripts/lib/wine-exec.

VELMORA_ROOT="${VELMORA_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"
SANDBOX="${VELMORA_SANDBOX:-$VELMORA_ROOT/build/sandbox}"
export WINEPREFIX="$SANDBOX/prefix"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d;mscoree=;mshtml=}"
# VELMORA_LANG: another language for non-Unicode programs, for a sandbox
# of its own (VELMORA_SANDBOX) made and run in it.
export LANG="${VELMORA_LANG:-zh_CN.UTF-8}" LC_ALL="${VELMORA_LANG:-zh_CN.UTF-8}"
SANDBOX_DRIVE_D="$SANDBOX/drive-d"
SANDBOX_DRIVE_E="$SANDBOX/drive-e"

sandbox_user_dir() { echo "$WINEPREFIX/drive_c/users/$(id -un)"; }

# Replace the shell folder links that point into $HOME with real folders.
sandbox_unlink_shell_folders() {
  local d
  for d in "$(sandbox_user_dir)"/*; do
    if [ -L "$d" ]; then rm -f "$d"; mkdir -p "$d"; fi
  done
}

sandbox_create() {
  mkdir -p "$SANDBOX" "$SANDBOX_DRIVE_D" "$SANDBOX_DRIVE_E"
  [ -f "$WINEPREFIX/.velmora-ready" ] && return 0
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  sandbox_unlink_shell_folders
  ln -sfn "$SANDBOX_DRIVE_D" "$WINEPREFIX/dosdevices/d:"
  ln -sfn "$SANDBOX_DRIVE_E" "$WINEPREFIX/dosdevices/e:"
  wine reg add 'HKLM\Software\Wine\Drives' /v e: /d floppy /f >/dev/null 2>&1
  wine reg add 'HKLM\Software\Wine\Drives' /v z: /d network /f >/dev/null 2>&1
  wineserver -k || true
  wineserver -w || true
  # Wine recreates the links on its first start in some versions.
  sandbox_unlink_shell_folders
  touch "$WINEPREFIX/.velmora-ready"
}

# Creating the prefix is serialised: CTest runs tests in parallel.
sandbox_ensure() {
  mkdir -p "$SANDBOX"
  [ -f "$WINEPREFIX/.velmora-ready" ] && return 0
  (
    flock 9
    sandbox_create
  ) 9>"$SANDBOX/.lock"
}

# A display for Wine: the caller's, or an Xvfb of our own.
sandbox_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then return 0; fi
  if [ -f "$SANDBOX/display" ]; then
    export DISPLAY="$(cat "$SANDBOX/display")"
    xdpyinfo >/dev/null 2>&1 && return 0
  fi
  local n
  for n in $(seq 90 130); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    echo $! > "$SANDBOX/xvfb.pid"
    export DISPLAY=":$n"
    local i
    for i in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    echo "$DISPLAY" > "$SANDBOX/display"
    return 0
  done
  echo "sandbox: no free display number for Xvfb" >&2
  return 1
}

sandbox_start() {
  sandbox_ensure
  sandbox_display
  wineserver -p </dev/null >/dev/null 2>&1 || true
  # Start the prefix's services now, detached from any caller's output.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# Ends what this sandbox started: its own wineserver and its own Xvfb.
sandbox_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -f "$SANDBOX/xvfb.pid" ]; then
    kill "$(cat "$SANDBOX/xvfb.pid")" 2>/dev/null || true
    rm -f "$SANDBOX/xvfb.pid" "$SANDBOX/display"
  fi
}

# Converts a Unix path to the Windows path that the sandbox sees (Z:).
sandbox_winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
