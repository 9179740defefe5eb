"""The headless demo behind scripts/run: installs on D: in the sandbox as a
user would and reports what was installed where."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402

TITLE = sandbox.INSTALLER_TITLE
LABEL = (312, 206)


def shot(args, name):
    path = sandbox.screenshot(os.path.join(args.shots, name))
    print("  screenshot: %s" % path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--installer", required=True)
    ap.add_argument("--driver", required=True)
    ap.add_argument("--shots", required=True)
    args = ap.parse_args()
    driver = sandbox.Driver(args.driver)
    inst.reset()
    # Without a window manager nothing draws frames and captions: a Wine
    # virtual desktop does, for every program of the prefix (the driver
    # included) while this value is set.
    inst.wine("reg", "add", "HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Default",
              "/d", "800x600", "/f")
    inst.wine("reg", "add", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", "Default", "/f")
    desktop = sandbox.start(args.installer)
    try:
        if driver.run("wait-window", TITLE, 30000)[0] != 0:
            print("run: the installer window did not appear", file=sys.stderr)
            return 1
        time.sleep(1)
        print("run: the installer window is open")
        shot(args, "run-before.png")
        driver.run("choose-drive", TITLE, "D")
        print("run: pressing 安装 for drive D:")
        driver.run("press", TITLE, *LABEL)
        code, fields = driver.fields("answer-box", "提示：", 1, 120000)
        box = dict(fields)
        time.sleep(0.5)
        print("run: the installer said: %s" % box.get("text", "(no message)"))
        desktop.wait(timeout=60)
        shot(args, "run-after.png")
    finally:
        sandbox.stop(desktop)
        inst.wine("reg", "delete", "HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/f")
    root = inst.install_root("D")
    files = [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs]
    size = sum(os.path.getsize(f) for f in files)
    print("run: installed D:\\%s: %d files, %d bytes (in %s)" % (inst.PRODUCT, len(files), size, root))
    for folder, names in [(inst.DESKTOP, inst.DESKTOP_LINKS), (inst.menu_folder(), inst.MENU_LINKS)]:
        for name in names:
            present = "yes" if os.path.exists(os.path.join(folder, name)) else "MISSING"
            print("run: shortcut %s: %s" % (os.path.join(folder, name), present))
    print("run: registry HKCU\\%s, %s = %s" % (inst.PRODUCT, inst.REG_VALUE, inst.registry_value()))
    with open(os.path.join(root, "QX", "ICONFIG.ini"), encoding="gbk") as f:
        for line in f:
            if line.split("=", 1)[0] in ("ORDER", "BASEPATH", "ALERT"):
                print("run: ICONFIG %s" % line.strip())
    return 0


if __name__ == "__main__":
    sys.exit(main())
