"""Both programs on a Windows whose language for non-Unicode programs is not
Chinese (Simplified): a Wine prefix of this test's own, made and run with
LANG=en_US.UTF-8 (code page 1252) or zh_TW.UTF-8 (950).

Every text a person reads is the Chinese of the design: the window's title
and units, the drive box, the installer's and the uninstaller's message
boxes and the Apps & features entry. The install and the uninstall are
complete, and what the client reads is what an ANSI client of that system
finds: the configuration file holds the same code page 936 bytes as on a
Chinese system, and they name the folder the installer made.

    test_languages.py --lang en_US.UTF-8 --code-page 1252 --installer EXE --driver EXE
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
_options = argparse.ArgumentParser(add_help=False)
_options.add_argument("--lang", required=True)
_known, _ = _options.parse_known_args()
MAIN_SANDBOX = os.environ.get("VELMORA_SANDBOX", os.path.join(ROOT, "build", "sandbox"))
# The windows show on the sandbox's display when no other is given.
if not os.environ.get("DISPLAY") and os.path.exists(os.path.join(MAIN_SANDBOX, "display")):
    with open(os.path.join(MAIN_SANDBOX, "display")) as _f:
        os.environ["DISPLAY"] = _f.read().strip()
# Everything below runs in a sandbox of this language: the helpers read
# these at import.
os.environ["VELMORA_LANG"] = _known.lang
os.environ["VELMORA_SANDBOX"] = os.path.join(ROOT, "build", "sandbox-" + _known.lang.split(".")[0])
sys.path.insert(0, HERE)
import sandbox  # noqa: E402

ARGS = None
TITLE = sandbox.INSTALLER_TITLE
PRODUCT = "Velmora商城"
BOX_TITLE = "提示："
SUCCEEDED = "恭喜，安装成功！"
FAILED = "抱歉，安装失败！请重新安装！"
# The install folder's name: the code page 936 bytes of "Velmora商城" read
# in the system's code page, as an ANSI client of that system names it.
ROOT_NAMES = {"1252": "VelmoraÉÌ³Ç", "950": "Velmora妀傑"}
CONFIRM_TITLE = "重要提示："
CONFIRM_TEXT = "您确定要卸载 Velmora商城客户端 吗？"
NOT_INSTALLED_TITLE = "错误："
NOT_INSTALLED_TEXT = "卸载失败！尚未安装Velmora商城客户端！"
UNITS = ["iOS请在App Store中搜索“Velmora”安装！", "安卓端请扫描左侧二维码下载安装！", "安装",
         "\\Velmora商城", "安装目录："]
DRIVE_D = os.path.join(sandbox.SANDBOX, "drive-d")
CJK_LINK = "wqy-zenhei.ttc,WenQuanYi Zen Hei"


def fields_of(out):
    pairs = {}
    for line in out.splitlines():
        head, _, text = line.partition(" text=")
        for token in head.split(" "):
            key, _, value = token.partition("=")
            pairs.setdefault(key, value)
        if text:
            pairs.setdefault("texts", []).append(sandbox.unescape(text))
    return pairs


class Languages(unittest.TestCase):
    @classmethod
    def tearDownClass(cls):
        env = dict(os.environ, WINEPREFIX=os.path.join(sandbox.SANDBOX, "prefix"))
        subprocess.run(["wineserver", "-k"], env=env, capture_output=True)
        # An Xvfb the sandbox's scripts started for this prefix.
        stray = os.path.join(sandbox.SANDBOX, "xvfb.pid")
        if os.path.exists(stray):
            with open(stray) as f:
                subprocess.run(["kill", f.read().strip()], capture_output=True)
            os.remove(stray)

    @classmethod
    def setUpClass(cls):
        # The prefix (made the first time) and a display: an Xvfb of this
        # sandbox's own when there is none.
        subprocess.run(["bash", "-c", "source scripts/lib/sandbox.sh && sandbox_ensure && "
                        "sandbox_display"], cwd=ROOT, check=True, capture_output=True, timeout=300)
        # Chinese glyphs as Windows draws them in any language, through its
        # Chinese fonts and font linking: Wine offers the CJK font of this
        # machine for "宋体" and behind the dialog fonts only in a Chinese
        # prefix. Only the screenshot depends on it; the texts are read.
        env = dict(os.environ, DISPLAY=sandbox.display())
        link = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink"
        for args in (["HKCU\\Software\\Wine\\Fonts\\Replacements", "/v", "宋体", "/d",
                      "WenQuanYi Zen Hei"],
                     [link, "/v", "Tahoma", "/t", "REG_MULTI_SZ", "/d", CJK_LINK],
                     [link, "/v", "MS Shell Dlg", "/t", "REG_MULTI_SZ", "/d", CJK_LINK]):
            subprocess.run([sandbox.WINE_EXEC, "reg", "add", *args, "/f"], env=env,
                           capture_output=True, timeout=120)
        subprocess.run(["wineserver", "-k"], capture_output=True,
                       env=dict(os.environ, WINEPREFIX=os.path.join(sandbox.SANDBOX, "prefix")))

    def setUp(self):
        self.driver = sandbox.Driver(ARGS.driver)
        code, out = self.driver.run("code-page")
        self.assertEqual(code, 0)
        self.assertEqual(out.strip(), "acp=%s" % ARGS.code_page,
                         "the prefix does not have the language asked for")
        for name in os.listdir(DRIVE_D):
            shutil.rmtree(os.path.join(DRIVE_D, name), ignore_errors=True)
        os.makedirs(os.path.join(DRIVE_D, "setup"))
        # No installation left by an earlier run.
        sandbox.start(self.uninstaller_copy(), "/S").wait(timeout=120)

    def uninstaller_copy(self):
        """A copy to run: an uninstaller deletes its own file when it ends."""
        copy = os.path.join(DRIVE_D, "setup", "qarnUninstall.exe")
        if not os.path.exists(copy):
            shutil.copy(ARGS.uninstaller, copy)
        return copy

    def screenshot(self, window):
        """The window's client area, kept as build/screenshots/installer-cpN.png."""
        x, y = (int(v) for v in window["origin"].split(","))
        width, height = (int(v) for v in window["client"].split(",")[2:])
        shot = os.path.join(ROOT, "build", "screenshots", "installer-cp%s.png" % ARGS.code_page)
        time.sleep(1)  # painted
        sandbox.screenshot(shot)
        subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                        "+repage", shot], check=True)

    def installed_roots(self):
        return [n for n in os.listdir(DRIVE_D) if n.startswith("Velmora") and "~" not in n]

    def test_texts_read_right_and_install_and_uninstall_are_complete(self):
        setup = os.path.join(DRIVE_D, "setup")
        exe = os.path.join(setup, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, exe)
        process = sandbox.start(exe)
        self.addCleanup(sandbox.stop, process)
        # Found by its title read wide: the title is right.
        self.assertEqual(self.driver.run("wait-window", TITLE, 30000)[0], 0,
                         "no window titled %s" % TITLE)
        code, out = self.driver.run("dump", TITLE)
        self.assertEqual(code, 0)
        window = fields_of(out)
        texts = window["texts"]
        self.screenshot(window)
        for unit in UNITS:
            self.assertIn(unit, texts)
        self.assertEqual(self.driver.run("choose-drive", TITLE, "D")[0], 0)
        code, out = self.driver.run("accessible", TITLE)
        self.assertIn("name=安装目录：|value=D: （硬盘）", out, "the drive box's entry")

        # A file where the install folder goes: the failure box.
        blocker = os.path.join(DRIVE_D, ROOT_NAMES[ARGS.code_page])
        open(blocker, "w").close()
        self.assertEqual(self.driver.run("press", TITLE, 312, 206)[0], 0)
        code, fields = self.driver.fields("answer-box", BOX_TITLE, 1, 120000)
        self.assertEqual(code, 0, "no box titled " + BOX_TITLE)
        self.assertEqual(dict(fields)["text"], FAILED)
        os.remove(blocker)

        self.assertEqual(self.driver.run("press", TITLE, 312, 206)[0], 0)
        code, fields = self.driver.fields("answer-box", BOX_TITLE, 1, 120000)
        self.assertEqual(code, 0, "no box titled " + BOX_TITLE)
        self.assertEqual(dict(fields)["text"], SUCCEEDED)
        self.assertEqual(sandbox.finish(process, timeout=60), 0)

        # On disk: the folder is named by the same code page 936 bytes, read
        # in this system's code page, and the configuration the client reads
        # holds those bytes, as an ANSI client of this system expects.
        self.assertEqual(self.installed_roots(), [ROOT_NAMES[ARGS.code_page]])
        root = os.path.join(DRIVE_D, ROOT_NAMES[ARGS.code_page])
        for part in ("QX", "Trade", "qarnUninstall.exe"):
            self.assertTrue(os.path.exists(os.path.join(root, part)), part)
        with open(os.path.join(root, "QX", "ICONFIG.ini"), "rb") as f:
            configuration = f.read()
        self.assertIn(b"BASEPATH=D:\\" + PRODUCT.encode("gbk") + b"\\QX", configuration)

        # Apps & features shows the Chinese name and publisher.
        code, out = self.driver.run("uninstall-entries")
        self.assertIn("|DisplayName=%s|Publisher=%s" % (PRODUCT, PRODUCT), out)

        # The uninstaller, started as its Start-menu shortcut starts it.
        uninstaller = sandbox.start(os.path.join(root, "qarnUninstall.exe"), cwd=root)
        self.addCleanup(sandbox.stop, uninstaller)
        code, fields = self.driver.fields("answer-box", CONFIRM_TITLE, 6, 30000)
        self.assertEqual(code, 0, "no box titled " + CONFIRM_TITLE)
        self.assertEqual(dict(fields)["text"], CONFIRM_TEXT)
        self.assertEqual(sandbox.finish(uninstaller), 0)
        # The root itself stays, as on a Chinese system; nothing in it.
        self.assertTrue(sandbox.wait_until(lambda: os.listdir(root) == [], 30),
                        "the installation was not removed: %s" % os.listdir(root))
        self.assertNotIn(PRODUCT, self.driver.run("uninstall-entries")[1])

        # Nothing installed now: the uninstaller says so.
        self.assertTrue(sandbox.wait_until(
            lambda: not os.path.exists(os.path.join(DRIVE_D, "setup", "qarnUninstall.exe")), 30))
        again = sandbox.start(self.uninstaller_copy())
        self.addCleanup(sandbox.stop, again)
        code, fields = self.driver.fields("answer-box", NOT_INSTALLED_TITLE, 1, 30000)
        self.assertEqual(code, 0, "no box titled " + NOT_INSTALLED_TITLE)
        self.assertEqual(dict(fields)["text"], NOT_INSTALLED_TEXT)
        self.assertEqual(sandbox.finish(again), 0)


if __name__ == "__main__":
    sandbox.run_suite(globals(), "lang", "code-page", "installer", "uninstaller", "driver")
