"""Helpers for end-to-end tests: start the real programs under Wine in the
project's sandbox, play the user through the test driver, take
screenshots. Every process a test starts is ended by its own id."""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WINE_EXEC = os.path.join(ROOT, "scripts", "lib", "wine-exec")
SANDBOX = os.environ.get("VELMORA_SANDBOX", os.path.join(ROOT, "build", "sandbox"))

INSTALLER_TITLE = "Velmora商城客户端安装程序"


def winpath(unix_path):
    """The Windows path of a Unix path, through the sandbox's Z: drive."""
    return "Z:" + os.path.realpath(unix_path).replace("/", "\\")


def display():
    if os.environ.get("DISPLAY"):
        return os.environ["DISPLAY"]
    with open(os.path.join(SANDBOX, "display")) as f:
        return f.read().strip()


def start(program, *args, cwd=None):
    """Starts a Windows program; returns the Popen of its Wine loader."""
    env = dict(os.environ, DISPLAY=display())
    return subprocess.Popen([WINE_EXEC, program, *args], cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def finish(process, timeout=30):
    """Waits for the program to end and returns its exit code (32-bit,
    signed); a program that does not end in time is killed."""
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        stop(process)
        raise AssertionError("the program did not end within %d s" % timeout)
    code = process.returncode
    return code - 256 if code > 127 else code


def unescape(value):
    """The driver writes CR, LF and backslash in texts as \\r, \\n, \\\\."""
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append({"r": "\r", "n": "\n"}.get(value[i + 1], value[i + 1]))
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def stop(process):
    """Ends a program started with start() that is still running."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Driver:
    """The test driver program, run in the same prefix."""

    def __init__(self, exe):
        self.exe = exe

    def run(self, *args, timeout=60):
        env = dict(os.environ, DISPLAY=display())
        done = subprocess.run([WINE_EXEC, self.exe, *[str(a) for a in args]], env=env,
                              capture_output=True, timeout=timeout)
        return done.returncode, done.stdout.decode("utf-8", "replace")

    def fields(self, *args, timeout=60):
        """Runs a command and returns (exit code, list of (key, value))."""
        code, out = self.run(*args, timeout=timeout)
        pairs = []
        for line in out.splitlines():
            for token in [line] if line.startswith("text=") else line.split(" "):
                if "=" in token:
                    key, _, value = token.partition("=")
                    pairs.append((key, unescape(value)))
        return code, pairs


def screenshot(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    xwd = subprocess.run(["xwd", "-root", "-silent", "-display", display()],
                         capture_output=True, check=True).stdout
    subprocess.run(["convert", "xwd:-", path], input=xwd, check=True)
    return path


def wait_until(predicate, timeout=10, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def restart_wineserver():
    """Ends every process of the sandbox's prefix; Wine reads drive letters
    and types again when its server next starts."""
    env = dict(os.environ, WINEPREFIX=os.path.join(SANDBOX, "prefix"))
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True)


def mounted_drive(test, letter, size, fixed=False):
    """Mounts a small tmpfs and maps it as drive LETTER of the sandbox for
    the rest of TEST; unmounted and unmapped in its clean-up. With FIXED the
    drive is typed as a hard disk, so the installer offers it (this
    restarts the Wine server). Skips the test where mounting is refused."""
    mount_point = tempfile.mkdtemp(dir=SANDBOX, prefix="media-")
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", mount_point],
                          capture_output=True)
    if done.returncode != 0:
        os.rmdir(mount_point)
        test.skipTest("cannot mount a tmpfs here (%s): case not run"
                      % done.stderr.decode(errors="replace").strip())
    drive = letter.lower() + ":"
    link = os.path.join(SANDBOX, "prefix", "dosdevices", drive)
    def drive_type(*args):
        subprocess.run([WINE_EXEC, "reg", *args], env=dict(os.environ, DISPLAY=display()),
                       capture_output=True, timeout=120)

    def cleanup():
        if os.path.islink(link):
            os.remove(link)
        if fixed:
            drive_type("delete", "HKLM\\Software\\Wine\\Drives", "/v", drive, "/f")
            restart_wineserver()
        subprocess.run(["umount", mount_point], check=False)
        os.rmdir(mount_point)
    test.addCleanup(cleanup)
    os.symlink(mount_point, link)
    if fixed:
        drive_type("add", "HKLM\\Software\\Wine\\Drives", "/v", drive, "/d", "hd", "/f")
        restart_wineserver()
    return mount_point


def run_suite(suite_globals, *paths, flags=()):
    """Runs the unittest suite of a test script: every option in PATHS
    (without its "--") is required, every one in FLAGS is a switch; the
    parsed options become the script's ARGS, the rest goes to unittest."""
    ap = argparse.ArgumentParser()
    for name in paths:
        ap.add_argument("--" + name, required=True)
    for name in flags:
        ap.add_argument("--" + name, action="store_true")
    args, rest = ap.parse_known_args()
    suite_globals["ARGS"] = args
    for module in suite_globals.get("SHARES_ARGS_WITH", ()):
        module.ARGS = args
    unittest.main(module=suite_globals["__name__"], argv=[sys.argv[0]] + rest, verbosity=2)
