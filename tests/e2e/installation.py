"""Shared helpers for the install and uninstall end-to-end tests: the
sandbox's user folders, registry and drives as the programs see them."""
import hashlib
import os
import shutil
import subprocess

import sandbox

USER = os.path.join(sandbox.SANDBOX, "prefix", "drive_c", "users", os.environ.get("USER") or
                    subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip())
DESKTOP = os.path.join(USER, "Desktop")
PROGRAMS = os.path.join(USER, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                        "Programs")
DRIVE = {"C": os.path.join(sandbox.SANDBOX, "prefix", "drive_c"),
         "D": os.path.join(sandbox.SANDBOX, "drive-d"),
         "E": os.path.join(sandbox.SANDBOX, "drive-e")}
PRODUCT = "Velmora商城"
DESKTOP_LINKS = ["Velmora行情分析系统.lnk", "Velmora商城.lnk"]
MENU_LINKS = ["Velmora行情分析系统.lnk", "Velmora商城.lnk", "卸载.lnk"]
REG_KEY = "HKCU\\Velmora商城"
REG_VALUE = "安装目录"
CLIENTS = ["Trade/LiveUpdate-trade/LiveUpdate.exe", "Trade/LoginWindow.exe",
           "Trade/TradeClient.exe", "QX/iorbqarn.exe"]


def install_root(letter):
    return os.path.join(DRIVE[letter], PRODUCT)


def tree_state(root):
    """Every folder and file under ROOT, files by the digest of their bytes."""
    state = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs:
            state[os.path.relpath(os.path.join(folder, name), root) + "/"] = "folder"
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                state[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return state


def menu_folder():
    return os.path.join(PROGRAMS, PRODUCT)


def wine(*args):
    env = dict(os.environ, DISPLAY=sandbox.display())
    return subprocess.run([sandbox.WINE_EXEC, *args], env=env, capture_output=True, timeout=120)


def registry_value():
    """(type, data) of the install-state value, or None when absent."""
    done = wine("reg", "query", REG_KEY, "/v", REG_VALUE)
    if done.returncode != 0:
        return None
    # reg writes in the ANSI code page of the sandbox.
    for line in done.stdout.decode("gbk", "replace").splitlines():
        parts = line.split()
        if parts and parts[0] == REG_VALUE:
            return parts[1], (parts[2] if len(parts) > 2 else "")
    return None


def set_registry_value(kind, data):
    wine("reg", "add", REG_KEY, "/v", REG_VALUE, "/t", kind, "/d", data, "/f")


def clear_registry():
    wine("reg", "delete", REG_KEY, "/f")


def reset():
    """No installation anywhere: no key, no trees, no links."""
    clear_registry()
    for letter in DRIVE:
        shutil.rmtree(install_root(letter), ignore_errors=True)
    for name in DESKTOP_LINKS:
        path = os.path.join(DESKTOP, name)
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree(menu_folder(), ignore_errors=True)


def running_images():
    """Lower-cased image names of the Windows programs running in the
    sandbox, as the Unix side sees Wine's processes."""
    done = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True)
    names = []
    for line in done.stdout.splitlines():
        first = line.split(" ")[0]
        if first.lower().endswith(".exe"):
            names.append(first.replace("\\", "/").rsplit("/", 1)[-1].lower())
    return names
