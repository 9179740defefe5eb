"""Deployment by command line, end to end under Wine: silent install and
uninstall with their exit codes and logs, the Apps & features entry as
Wine's own uninstaller lists and uses it, refused switches, and one run at
a time. Programs are run through the test driver, which reads the whole
32-bit exit code (a Unix caller of Wine sees only its low byte) and counts
the windows a program showed."""
import math
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402

ARGS = None
TITLE = sandbox.INSTALLER_TITLE
ENTRY_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora商城"
CONFIRM_TITLE = "重要提示："
ERROR_TITLE = "错误："
YES, OK = 6, 1
LABEL_CENTRE = (312, 206)  # the install label, in the window's client area
INSTALL_STEPS = ["check drive", "stop running clients", "remove left-over staging folder",
                 "make staging folder", "write archive", "unpack archive", "write uninstaller",
                 "update client configuration", "switch to new tree", "record install drive",
                 "write uninstall entry", "prepare shortcuts", "create shortcuts",
                 "remove replaced tree"]


def entry():
    """The uninstall entry's values as {name: (type, data)}, or None."""
    done = inst.wine("reg", "query", ENTRY_KEY)
    if done.returncode != 0:
        return None
    values = {}
    for line in done.stdout.decode("gbk", "replace").splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1].startswith("REG_"):
            values[parts[0]] = (parts[1], parts[2] if len(parts) > 2 else "")
    return values


def listed():
    """The lines of `wine uninstaller --list` (code page 936)."""
    return inst.wine("uninstaller", "--list").stdout.decode("gbk", "replace").splitlines()


def tree_kilobytes(root):
    total = 0
    for folder, _, files in os.walk(root):
        total += sum(os.path.getsize(os.path.join(folder, name)) for name in files)
    return math.ceil(total / 1024)


def nothing_installed(test, letter="D"):
    for name in inst.DESKTOP_LINKS:
        test.assertFalse(os.path.exists(os.path.join(inst.DESKTOP, name)), name)
    test.assertFalse(os.path.exists(inst.menu_folder()), "the Start-menu folder")
    test.assertIsNone(inst.registry_value(), "the install-state value")
    test.assertIsNone(entry(), "the uninstall entry")
    test.assertNotIn("Velmora商城|||Velmora商城", listed())


class Deployment(unittest.TestCase):
    def setUp(self):
        inst.reset()
        inst.wine("reg", "delete", ENTRY_KEY, "/f")
        self.driver = sandbox.Driver(ARGS.driver)
        folder = os.path.join(inst.DRIVE["D"], "downloads")
        os.makedirs(folder, exist_ok=True)
        self.setup_exe = os.path.join(folder, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, self.setup_exe)
        self.logs = os.path.join(inst.DRIVE["D"], "logs")
        shutil.rmtree(self.logs, ignore_errors=True)
        os.makedirs(self.logs)

    def run_program(self, exe, *args, timeout_ms=120000):
        """Runs a program to its end: (exit code, windows it showed)."""
        code, fields = self.driver.fields("run", timeout_ms, sandbox.winpath(exe), *args,
                                          timeout=timeout_ms / 1000 + 30)
        self.assertEqual(code, 0, "the program did not end in time")
        values = dict(fields)
        return int(values["exit"]), int(values["shown"])

    def log(self, name):
        """The /LOG= switch for a log of that name, and a reader of its text,
        which must be UTF-8 ("" while there is none)."""
        path = os.path.join(self.logs, name)

        def text():
            if not os.path.exists(path):
                return ""
            with open(path, "rb") as f:
                return f.read().decode("utf-8")
        return "/LOG=" + sandbox.winpath(path), text

    def install_silently(self):
        code, shown = self.run_program(self.setup_exe, "/S", "/D=D")
        self.assertEqual((code, shown), (0, 0))
        return inst.install_root("D")

    def test_silent_install_is_listed_and_silent_uninstall_removes_everything(self):
        switch, install_log = self.log("install log.txt")
        code, shown = self.run_program(self.setup_exe, "/s", "/d=D", switch)
        self.assertEqual(code, 0)
        self.assertEqual(shown, 0, "a silent install showed a window or a box")

        root = inst.install_root("D")
        for name in ["QARN客户端资源.zip", "qarnUninstall.exe", "QX", "Trade"]:
            self.assertTrue(os.path.exists(os.path.join(root, name)), name)
        for name in inst.DESKTOP_LINKS:
            self.assertTrue(os.path.exists(os.path.join(inst.DESKTOP, name)), name)
        for name in inst.MENU_LINKS:
            self.assertTrue(os.path.exists(os.path.join(inst.menu_folder(), name)), name)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))

        uninstaller = "D:\\Velmora商城\\qarnUninstall.exe"
        self.assertEqual(entry(), {
            "DisplayName": ("REG_SZ", "Velmora商城"),
            "DisplayVersion": ("REG_SZ", ARGS.version),
            "Publisher": ("REG_SZ", "Velmora商城"),
            "DisplayIcon": ("REG_SZ", uninstaller + ",0"),
            "InstallLocation": ("REG_SZ", "D:\\Velmora商城\\"),
            "UninstallString": ("REG_SZ", '"%s"' % uninstaller),
            "QuietUninstallString": ("REG_SZ", '"%s" /S' % uninstaller),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
            "EstimatedSize": ("REG_DWORD", hex(tree_kilobytes(root))),
        })
        self.assertIn("Velmora商城|||Velmora商城", listed())

        text = install_log()
        self.assertIn('"/s" "/d=D" "/LOG=', text)  # the driver quotes every argument
        self.assertIn("mode: silent", text)
        self.assertIn("install drive D:", text)
        positions = [text.find('step "%s": done' % step) for step in INSTALL_STEPS]
        self.assertNotIn(-1, positions, text)
        self.assertEqual(positions, sorted(positions), "steps out of order")
        self.assertTrue(text.rstrip().endswith("exit code 0"), text)

        switch, uninstall_log = self.log("uninstall.log")
        code, shown = self.run_program(os.path.join(root, "qarnUninstall.exe"), "/S", switch)
        self.assertEqual((code, shown), (0, 0))
        nothing_installed(self)
        for name in ["QARN客户端资源.zip", "QX", "Trade"]:
            self.assertFalse(os.path.exists(os.path.join(root, name)), name)
        self.assertTrue(sandbox.wait_until(
            lambda: not os.path.exists(os.path.join(root, "qarnUninstall.exe")), 30))
        self.assertIn("result: removed", uninstall_log())
        self.assertTrue(uninstall_log().rstrip().endswith("exit code 0"))

    def test_interactive_install_keeps_a_log_too(self):
        switch, install_log = self.log("interactive.log")
        run = sandbox.start(self.setup_exe, switch)
        self.addCleanup(sandbox.stop, run)
        self.assertEqual(self.driver.run("wait-window", TITLE, 30000)[0], 0)
        self.assertEqual(self.driver.run("choose-drive", TITLE, "D")[0], 0)
        self.assertEqual(self.driver.run("press", TITLE, *LABEL_CENTRE)[0], 0)
        code, fields = self.driver.fields("answer-box", "提示：", OK, 120000)
        self.assertEqual((code, dict(fields).get("text")), (0, "恭喜，安装成功！"))
        self.assertEqual(sandbox.finish(run), 0)
        text = install_log()
        self.assertIn("mode: interactive", text)
        self.assertIn("install drive D:", text)
        self.assertIn('step "write uninstall entry": done', text)
        self.assertTrue(text.rstrip().endswith("exit code 0"), text)
        self.assertIsNotNone(entry())

    def test_wine_uninstaller_remove_starts_ours_which_removes_the_entry_too(self):
        root = self.install_silently()
        remover = sandbox.start("uninstaller", "--remove", "Velmora商城")
        self.addCleanup(sandbox.stop, remover)
        code, fields = self.driver.fields("answer-box", CONFIRM_TITLE, YES, 60000)
        self.assertEqual(code, 0, "the uninstaller's confirmation did not appear")
        self.assertTrue(sandbox.wait_until(lambda: entry() is None, 30), "the entry stayed")
        self.assertTrue(sandbox.wait_until(
            lambda: not os.path.exists(os.path.join(root, "qarnUninstall.exe")), 30))
        nothing_installed(self)
        self.assertFalse(os.path.exists(os.path.join(root, "Trade")))

    def test_silent_uninstall_reports_what_remained(self):
        root = self.install_silently()
        # A read-only file the client made stays, and its folders with it.
        kept = os.path.join(root, "Trade", "kept.txt")
        with open(kept, "w") as f:
            f.write("")
        os.chmod(kept, 0o444)
        switch, uninstall_log = self.log("uninstall.log")
        code, shown = self.run_program(os.path.join(root, "qarnUninstall.exe"), "/S", switch)
        self.assertEqual((code, shown), (1603, 0))
        self.assertIn("remained: D:\\Velmora商城\\Trade", uninstall_log())
        self.assertIsNone(entry())
        self.assertIsNone(inst.registry_value())

    def expect_failed_silent_install(self, letter, code, step):
        switch, install_log = self.log("failed.log")
        self.assertEqual(self.run_program(self.setup_exe, "/S", "/D=" + letter, switch), (code, 0))
        nothing_installed(self)
        text = install_log()
        self.assertIn('step "%s": FAILED' % step, text)
        self.assertNotIn('step "write uninstall entry"', text)
        self.assertTrue(text.rstrip().endswith("exit code %d" % code), text)
        return text

    def test_silent_install_where_a_file_is_in_the_way(self):
        # A file where the install folder goes.
        blocker = inst.install_root("D")
        with open(blocker, "w") as f:
            f.write("in the way")
        self.addCleanup(os.remove, blocker)
        text = self.expect_failed_silent_install("D", 15, "check install folder")
        self.assertIn("Win32 error 183 ", text)  # a file of that name exists

    def test_silent_install_on_a_read_only_medium(self):
        mount_point = sandbox.mounted_drive(self, "Y", "1m", fixed=True)
        os.makedirs(self.logs, exist_ok=True)  # the Wine server restarted: D: is unchanged
        subprocess.run(["mount", "-o", "remount,ro", mount_point], check=True)
        text = self.expect_failed_silent_install("Y", 15, "make staging folder")
        self.assertIn("Win32 error", text)
        self.assertEqual(os.listdir(mount_point), [])

    def test_refused_switches_change_nothing(self):
        lone = os.path.join(inst.DRIVE["D"], "lone")
        os.makedirs(lone, exist_ok=True)
        uninstaller = os.path.join(lone, "qarnUninstall.exe")
        shutil.copy(ARGS.uninstaller, uninstaller)
        inst.set_registry_value("REG_SZ", "D")
        missing_folder_log = "/LOG=" + sandbox.winpath(self.logs) + "\\missing\\x.log"
        cases = [
            ("unknown switch", self.setup_exe, ["/S", "/X"], 1639),
            ("not a drive letter", self.setup_exe, ["/S", "/D=1"], 1639),
            ("no such drive", self.setup_exe, ["/S", "/D=Q"], 15),
            ("removable drive", self.setup_exe, ["/S", "/D=E"], 15),
            ("log cannot be written", self.setup_exe, ["/S", missing_folder_log], 1622),
            ("uninstaller: unknown switch", uninstaller, ["/S", "/D=D"], 1639),
        ]
        for label, exe, args, expected in cases:
            with self.subTest(label):
                self.assertEqual(self.run_program(exe, *args), (expected, 0))
                self.assertFalse(os.path.exists(inst.install_root("D")))
                self.assertFalse(os.path.exists(inst.install_root("E")))
                self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))
        # A relative log path is taken from the folder the program was
        # started in, not from the program's own folder.
        relative = os.path.join(os.getcwd(), "deploy-relative.log")
        self.addCleanup(lambda: os.path.exists(relative) and os.remove(relative))
        self.assertEqual(self.run_program(self.setup_exe, "/S", "/X", "/LOG=deploy-relative.log"),
                         (1639, 0))
        with open(relative, encoding="utf-8") as f:
            self.assertIn('refused: "/X" is not a switch of this program', f.read())
        time.sleep(2)  # long enough for a self-deletion that must not happen
        self.assertTrue(os.path.exists(uninstaller), "a refused uninstaller deleted itself")

        # Interactive: a box names the switch, and the code still says why.
        result = {}
        runner = threading.Thread(target=lambda: result.update(
            run=self.run_program(self.setup_exe, "/D=D")))
        runner.start()
        code, fields = self.driver.fields("answer-box", ERROR_TITLE, OK, 60000)
        runner.join(120)
        self.assertEqual(code, 0, "no box for a refused switch")
        box = dict(fields)
        self.assertIn("/D", box["text"])
        self.assertIn("/S [/D=X] [/LOG=FILE]", box["text"])
        self.assertEqual(result["run"], (1639, 1))
        self.assertFalse(os.path.exists(inst.install_root("D")))

    def test_a_run_time_error_ends_a_silent_run_without_a_box(self):
        probe = os.path.join(inst.DRIVE["D"], "downloads", "deployment_probe.exe")
        shutil.copy(ARGS.probe, probe)
        switch, probe_log = self.log("probe.log")
        self.assertEqual(self.run_program(probe, "/S", switch, timeout_ms=30000), (-1, 0))
        text = probe_log()
        self.assertIn("运行时出错!", text)
        self.assertIn("错误代码：4", text)
        self.assertTrue(text.rstrip().endswith("exit code -1"), text)
        # Interactive, the report is shown and waits, as it always has; a
        # log has the report and the exit code before the box is answered.
        for switches in ((), ("/LOG=" + sandbox.winpath(os.path.join(self.logs, "shown.log")),)):
            with self.subTest(switches=switches):
                result = {}
                runner = threading.Thread(
                    target=lambda: result.update(run=self.run_program(probe, *switches)))
                runner.start()
                code, fields = self.driver.fields("wait-window", "错误", 30000)
                self.assertEqual(code, 0, "no run-time error report")
                if switches:
                    _, shown_log = self.log("shown.log")
                    text = shown_log()
                    self.assertIn("mode: interactive", text)
                    self.assertIn("错误代码：4", text)
                    self.assertTrue(text.rstrip().endswith("exit code -1"), text)
                code, fields = self.driver.fields("answer-box", "错误", OK, 30000)
                runner.join(60)
                self.assertEqual(code, 0, "no run-time error report")
                self.assertIn("运行时出错!", dict(fields)["text"])
                self.assertEqual(result["run"], (-1, 1))

    def test_one_run_at_a_time(self):
        first = sandbox.start(self.setup_exe)
        self.addCleanup(sandbox.stop, first)
        code, fields = self.driver.fields("wait-window", TITLE, 30000)
        self.assertEqual(code, 0)
        first_pid = dict(fields)["pid"]

        # A deployment tool's silent run waits for its turn: "in progress".
        switch, second_log = self.log("second.log")
        self.assertEqual(self.run_program(self.setup_exe, "/S", "/D=D", switch), (1618, 0))
        self.assertIn("another installer or uninstaller of this user is running", second_log())
        self.assertFalse(os.path.exists(inst.install_root("D")))
        # The uninstaller takes the same turn (not installed: it would
        # otherwise report and delete itself).
        lone = os.path.join(inst.DRIVE["D"], "lone")
        os.makedirs(lone, exist_ok=True)
        uninstaller = os.path.join(lone, "qarnUninstall.exe")
        shutil.copy(ARGS.uninstaller, uninstaller)
        self.assertEqual(self.run_program(uninstaller, "/S"), (1618, 0))
        # A second double-click brings the running window back instead.
        self.assertEqual(self.driver.run("minimize", TITLE)[0], 0)
        self.assertEqual(self.run_program(self.setup_exe), (1618, 0))
        code, fields = self.driver.fields("foreground")
        front = dict(fields)
        self.assertEqual((front.get("pid"), front.get("iconic"), front.get("text")),
                         (first_pid, "0", TITLE))
        self.assertTrue(os.path.exists(uninstaller))

        self.driver.run("close", TITLE)
        self.assertEqual(sandbox.finish(first), 0)
        # Once it has ended, the next run goes ahead.
        self.assertEqual(self.run_program(self.setup_exe, "/S", "/D=D"), (0, 0))
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "probe", "driver", "version")
