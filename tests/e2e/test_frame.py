"""The program frame end to end, through a small program built on it: the
run-time error report (text, title, icon, exit code -1, no clean-up), Esc
closing the window with the clean-up run, the program's own folder as
current directory, and DLLs planted beside the program never loaded."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sandbox  # noqa: E402

ARGS = None
PROBE_TITLE = "frame probe"
ERROR_TITLE = "错误"
REPORT_TAIL = ("运行时错误相关信息值(在IDE中打开对应源程序后执行\"运行->到运行时错误相关位置\""
               "菜单功能查看): ")
# "Mpr.dll" is the first DLL the search for SHGetSpecialFolderPathA tries
# that Windows does not protect as a known DLL. (version.dll and
# uxtheme.dll are unprotected as well, but under a native-first override
# Wine's own builtin DLLs load them from the program's folder by
# themselves, before and apart from anything the program does, so they
# cannot show the program's behaviour here.)
PLANTED = ["mpr.dll"]


class Frame(unittest.TestCase):
    def setUp(self):
        self.driver = sandbox.Driver(ARGS.driver)
        self.folder = tempfile.mkdtemp(prefix="probe-", dir=os.path.join(sandbox.SANDBOX, "drive-d"))
        self.probe = os.path.join(self.folder, "frame_probe.exe")
        shutil.copy(ARGS.probe, self.probe)
        self.marker = os.path.join(self.folder, "marker.txt")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, mode, **kw):
        # Started from another folder, as a shortcut with another working
        # folder would.
        process = sandbox.start(self.probe, mode, sandbox.winpath(self.marker), cwd="/", **kw)
        self.addCleanup(sandbox.stop, process)
        return process

    def test_bounds_failures_show_the_report_and_end_with_minus_1(self):
        cases = [("bounds-below", "4", "数组成员引用下标必须大于等于1", "0"),
                 ("bounds-above", "1", "数组成员引用下标超出定义范围", "2")]
        for mode, kind, message, index in cases:
            with self.subTest(mode):
                probe = self.start(mode)
                code, fields = self.driver.fields("answer-box", ERROR_TITLE, 1, 20000)
                self.assertEqual(code, 0, "no report box")
                box = dict(fields)
                text = box["text"].replace("\r\n", "\n")
                self.assertTrue(text.startswith("运行时出错!\n"), text)
                self.assertIn("\n错误代码：%s\n" % kind, text)
                self.assertIn("\n错误信息：%s\n" % message, text)
                self.assertIn(REPORT_TAIL + index + ", ", text)
                self.assertEqual(box["icon"], "1")
                self.assertEqual(box["owner"], "(none)")
                self.assertEqual(sandbox.finish(probe), -1)
                self.assertFalse(os.path.exists(self.marker), "the clean-up ran after an error")

    def test_escape_closes_with_0_after_the_cleanup_in_the_programs_folder(self):
        probe = self.start("window")
        self.assertEqual(self.driver.run("wait-window", PROBE_TITLE, 20000)[0], 0)
        self.assertEqual(self.driver.run("key", PROBE_TITLE, 0x1B)[0], 0)
        self.assertEqual(sandbox.finish(probe), 0)
        with open(self.marker, encoding="gbk") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "cleanup")
        own_folder = "D:\\" + os.path.basename(self.folder)  # drive-d is D:
        self.assertEqual(lines[1].lower(), own_folder.lower(), "current folder is not the program's own")

    def planted_run(self, mode):
        for name in PLANTED:
            shutil.copy(ARGS.marker_dll, os.path.join(self.folder, name))
        overrides = ",".join(n[:-4] for n in PLANTED) + "=n,b;winemenubuilder.exe=d;mscoree=;mshtml="
        env_before = os.environ.get("WINEDLLOVERRIDES")
        os.environ["WINEDLLOVERRIDES"] = overrides
        try:
            probe = self.start(mode)
            self.assertEqual(self.driver.run("wait-window", PROBE_TITLE, 20000)[0], 0)
            self.driver.run("close", PROBE_TITLE)
            self.assertEqual(sandbox.finish(probe), 0)
        finally:
            if env_before is None:
                del os.environ["WINEDLLOVERRIDES"]
            else:
                os.environ["WINEDLLOVERRIDES"] = env_before
        return [n for n in PLANTED if os.path.exists(os.path.join(self.folder, n + ".loaded"))]

    def test_planted_dlls_are_never_loaded(self):
        self.assertEqual(self.planted_run("external"), [])

    def test_the_planting_check_sees_a_naive_load(self):
        # Shows that the check above can fail: a bare-name load of a planted
        # DLL without the frame's restriction is seen.
        loaded = self.planted_run("naive-load")
        self.assertIn("mpr.dll", loaded)


if __name__ == "__main__":
    sandbox.run_suite(globals(), "probe", "marker-dll", "driver")
