"""The install run end to end: the real installer under Wine in the
sandbox, driven as a user would, and everything it leaves checked on disk,
in the registry and in the shortcuts."""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import thread_hold  # noqa: E402

ARGS = None
TITLE = sandbox.INSTALLER_TITLE
BOX_TITLE = "提示："
SUCCEEDED = "恭喜，安装成功！"
FAILED = "抱歉，安装失败！请重新安装！"
# The install label's centre in the window's client area.
LABEL_X, LABEL_Y = 312, 206


class Installer:
    """One run of the real installer, started from a folder on D:."""

    def __init__(self, test):
        self.test = test
        self.driver = sandbox.Driver(ARGS.driver)
        folder = os.path.join(inst.DRIVE["D"], "downloads")
        os.makedirs(folder, exist_ok=True)
        self.exe = os.path.join(folder, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, self.exe)
        self.process = sandbox.start(self.exe)
        test.addCleanup(sandbox.stop, self.process)
        code, _ = self.driver.run("wait-window", TITLE, 30000)
        test.assertEqual(code, 0, "the installer window did not appear")

    def choose(self, letter):
        self.test.assertEqual(self.driver.run("choose-drive", TITLE, letter)[0], 0)

    def press_install(self):
        self.test.assertEqual(self.driver.run("press", TITLE, LABEL_X, LABEL_Y)[0], 0)

    def press_install_with_the_pointer(self):
        """A real press through the X server, as a user's mouse makes it."""
        code, out = self.driver.run("dump", TITLE)
        self.test.assertEqual(code, 0)
        window = dict(t.split("=", 1) for t in out.splitlines()[0].split(" ") if "=" in t)
        x, y = (int(v) for v in window["origin"].split(","))
        env = dict(os.environ, DISPLAY=sandbox.display())
        subprocess.run(["xdotool", "mousemove", str(x + LABEL_X), str(y + LABEL_Y), "click", "1"],
                       env=env, check=True)

    def answer(self, timeout_ms=120000):
        code, fields = self.driver.fields("answer-box", BOX_TITLE, 1, timeout_ms)
        self.test.assertEqual(code, 0, "no message box")
        return dict(fields)

    def finish(self):
        return sandbox.finish(self.process, timeout=60)


def unzip_reference(archive):
    folder = tempfile.mkdtemp(prefix="reference-")
    subprocess.run(["unzip", "-q", "-o", archive, "-d", folder], check=True)
    return folder


def lnk_fields(path):
    """The fields an independent .lnk parser reads from a shortcut file."""
    done = subprocess.run(["lnkinfo", "-c", "windows-936", path], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    fields = {}
    for line in done.stdout.splitlines():
        key, sep, value = line.strip().partition(":")
        if sep:
            fields.setdefault(key.strip(), value.strip())
    return fields


def tree_files(root):
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root).lower()] = path
    return found


class InstallRun(unittest.TestCase):
    def setUp(self):
        inst.reset()

    def install_on(self, letter, pointer=False):
        run = Installer(self)
        run.choose(letter)
        if pointer:
            run.press_install_with_the_pointer()
        else:
            run.press_install()
        box = run.answer()
        self.assertEqual(box["text"], SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        return box

    def test_fresh_install_on_d(self):
        box = self.install_on("D", pointer=True)
        self.assertEqual(box["title"], BOX_TITLE)
        self.assertEqual(box["owner"], TITLE, "the box is not owned by the window")
        self.assertEqual(box["icon"], "1")
        root = inst.install_root("D")

        # The archive copy and the uninstaller are the embedded bytes.
        self.assertTrue(filecmp.cmp(os.path.join(root, "QARN客户端资源.zip"), ARGS.payload,
                                    shallow=False))
        self.assertTrue(filecmp.cmp(os.path.join(root, "qarnUninstall.exe"), ARGS.uninstaller,
                                    shallow=False))
        # The tree is what an independent extractor makes of the archive
        # (the configuration file aside, which the installer rewrites).
        reference = unzip_reference(ARGS.payload)
        self.addCleanup(shutil.rmtree, reference, True)
        want = tree_files(reference)
        have = tree_files(root)
        for rel, path in want.items():
            self.assertIn(rel, have)
            if rel != os.path.join("qx", "iconfig.ini"):
                self.assertTrue(filecmp.cmp(path, have[rel], shallow=False), rel)

        # Registry: REG_SZ holding the letter alone.
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))

        # Configuration: three keys point into the tree, the rest unchanged.
        with open(os.path.join(root, "QX", "ICONFIG.ini"), encoding="gbk") as f:
            lines = f.read().splitlines()
        with zipfile.ZipFile(ARGS.payload) as z:
            shipped = z.read("QX/ICONFIG.ini").decode("ascii").splitlines()
        expected = {"ORDER": "D:\\Velmora商城\\Trade\\LiveUpdate-trade\\LiveUpdate.exe",
                    "BASEPATH": "D:\\Velmora商城\\QX",
                    "ALERT": "D:\\Velmora商城\\QX\\USERS\\ALERT.WAV"}
        # The keys are rewritten in place; every other line, the second
        # section's BASEPATH included, stays as shipped.
        wanted, section = [], None
        for line in shipped:
            if line.startswith("["):
                section = line
            key = line.split("=", 1)[0]
            if section == "[ICONFIG]" and key in expected:
                line = key + "=" + expected[key]
            wanted.append(line)
        self.assertEqual([l for l in lines if l], [l for l in wanted if l])

        # Five links, read back by an independent parser: target, working
        # folder, icon and description as the table of shortcuts gives them.
        root_text = "D:\\Velmora商城"
        quote = root_text + "\\QX\\iOrbqarn.exe"
        updater = root_text + "\\Trade\\LiveUpdate-trade\\LiveUpdate.exe"
        icon = root_text + "\\QX\\orb2000.ico"
        links = [
            (os.path.join(inst.DESKTOP, "Velmora行情分析系统.lnk"), quote,
             root_text + "\\QX\\", icon, "Zephyr行情"),
            (os.path.join(inst.DESKTOP, "Velmora商城.lnk"), updater,
             root_text + "\\Trade\\LiveUpdate-trade\\", icon, "Velmora商城"),
            (os.path.join(inst.menu_folder(), "Velmora行情分析系统.lnk"), quote,
             root_text + "\\QX", None, "Zephyr行情"),
            (os.path.join(inst.menu_folder(), "Velmora商城.lnk"), updater,
             root_text + "\\Trade\\LiveUpdate-trade\\", None, "Velmora商城"),
            (os.path.join(inst.menu_folder(), "卸载.lnk"), root_text + "\\qarnUninstall.exe",
             root_text, None, "卸载客户端"),
        ]
        for path, target, folder, icon_location, description in links:
            with self.subTest(link=os.path.basename(path)):
                fields = lnk_fields(path)
                self.assertEqual(fields.get("Local path"), target)
                self.assertEqual(fields.get("Working directory"), folder)
                self.assertEqual(fields.get("Description"), description)
                self.assertEqual(fields.get("Icon location"), icon_location)

    def test_running_clients_are_ended_and_their_files_replaced(self):
        self.install_on("D")
        root = inst.install_root("D")
        clients = []
        for rel in inst.CLIENTS:
            clients.append(sandbox.start(os.path.join(root, *rel.split("/"))))
        for process in clients:
            self.addCleanup(sandbox.stop, process)
        names = [os.path.basename(rel).lower() for rel in inst.CLIENTS]
        self.assertTrue(sandbox.wait_until(
            lambda: all(n in inst.running_images() for n in names), 20), inst.running_images())
        self.install_on("D")
        for process in clients:
            self.assertIsNotNone(process.poll() if sandbox.wait_until(
                lambda: process.poll() is not None, 20) else None, "a client still runs")
        self.assertTrue(filecmp.cmp(os.path.join(root, "Trade", "TradeClient.exe"),
                                    os.path.join(root, "Trade", "LoginWindow.exe"), shallow=False))

    def test_reinstall_removes_what_the_client_added_and_another_drive_moves_the_tree(self):
        self.install_on("D")
        added = os.path.join(inst.install_root("D"), "Trade", "logs", "today.log")
        with open(added, "w") as f:
            f.write("added by the client")
        self.install_on("D")
        self.assertFalse(os.path.exists(added))
        self.install_on("C")
        self.assertFalse(os.path.exists(os.path.join(inst.install_root("D"), "Trade")),
                         "the earlier tree on D: was left behind")
        self.assertEqual(inst.registry_value(), ("REG_SZ", "C"))

    def test_failed_write_reports_failure_keeps_the_window_and_a_second_press_succeeds(self):
        # A file where the install root should be: the folder cannot be
        # made, so the archive cannot be written.
        blocker = inst.install_root("D")
        with open(blocker, "w") as f:
            f.write("in the way")
        run = Installer(self)
        run.choose("D")
        run.press_install()
        box = run.answer()
        self.assertEqual(box["text"], FAILED)
        self.assertEqual(box["title"], BOX_TITLE)
        self.assertIsNone(inst.registry_value())
        for name in inst.DESKTOP_LINKS:
            self.assertFalse(os.path.exists(os.path.join(inst.DESKTOP, name)))
        self.assertFalse(os.path.exists(inst.menu_folder()))
        self.assertIsNone(run.process.poll(), "the installer ended after a failure")
        self.assertEqual(run.driver.run("wait-window", TITLE, 5000)[0], 0)

        os.remove(blocker)
        run.press_install()
        self.assertEqual(run.answer()["text"], SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))

    def test_second_press_and_close_during_a_run_are_ignored(self):
        # The run is held in progress: its first worker is frozen while it
        # removes a large left-over staging folder.
        run = HeldRun(self)
        run.choose("D")
        run.press_install_and_hold()
        run.choose("C")
        run.press_install()
        run.driver.run("close", TITLE)
        # Neither a second run nor the end of the program while it is held.
        self.assertNotEqual(run.driver.run("answer-box", BOX_TITLE, 1, 3000)[0], 0,
                            "a run ended while the first one was held")
        self.assertIsNone(run.process.poll(), "the window closed during a run")
        self.assertFalse(os.path.exists(inst.install_root("C")))
        run.release()
        self.assertEqual(run.answer()["text"], SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"), "the drive changed within a run")
        self.assertFalse(os.path.exists(inst.install_root("C")))
        # Only one run: no second box follows.
        self.assertNotEqual(run.driver.run("answer-box", BOX_TITLE, 1, 2000)[0], 0)


class HeldRun(Installer):
    """A run kept in progress for as long as a test needs: the first thread
    the run starts (its worker) is stopped while it removes a large
    left-over staging folder, as a drive that takes seconds per file
    would hold it (through the cgroup v1 freezer,
    or ptrace where only cgroup v2 is mounted). Skips the test where no
    thread can be held."""

    STAGING = os.path.join(inst.DRIVE["D"], inst.PRODUCT + "~安装暂存")

    def __init__(self, test):
        test.addCleanup(shutil.rmtree, self.STAGING, True)
        leftover = os.path.join(self.STAGING, "new", "Trade")
        shutil.rmtree(self.STAGING, ignore_errors=True)
        os.makedirs(leftover)
        for i in range(3000):
            open(os.path.join(leftover, "%04d.log" % i), "w").close()
        super().__init__(test)
        try:
            self.hold = thread_hold.hold()
        except thread_hold.Unavailable as error:
            test.skipTest("a thread cannot be held here (%s): case not run" % error)
        # Let go before the installer is stopped: a held thread cannot end.
        test.addCleanup(self.hold.close)

    def threads(self, pid):
        return {int(t) for t in os.listdir("/proc/%d/task" % pid)}

    def installer_pid(self):
        """The Linux process of this installer (others may run installers
        of their own on the same machine)."""
        done = subprocess.run(["ps", "-eo", "pid,args"], capture_output=True, text=True)
        for line in done.stdout.splitlines():
            pid, _, args = line.strip().partition(" ")
            if args.split(" ")[0] == os.path.realpath(self.exe):
                return int(pid)
        self.test.fail("the installer's process was not found")

    def press_install_and_hold(self):
        pid = self.installer_pid()
        before = self.threads(pid)
        self.press_install()
        self.test.assertTrue(sandbox.wait_until(lambda: self.threads(pid) - before, 30, 0.01),
                             "the run started no thread of its own")
        worker = min(self.threads(pid) - before)
        # Past the thread's start-up (which holds the loader's lock) and
        # into the removal of the left-over files.
        time.sleep(0.2)
        self.test.assertIn(worker, self.threads(pid), "the worker ended before it could be held")
        try:
            self.hold.stop(worker)
        except OSError as error:
            self.test.skipTest("the worker cannot be held here (%s): case not run" % error)

    def release(self):
        self.hold.go_on()


class Media(unittest.TestCase):
    """A full drive and a read-only medium: small tmpfs mounts mapped as
    drive letters of the sandbox, unmounted afterwards."""

    def setUp(self):
        inst.reset()

    def expect_failure_then_window_open(self, run):
        run.press_install()
        box = run.answer()
        self.assertEqual(box["text"], FAILED)
        self.assertIsNone(inst.registry_value())
        for name in inst.DESKTOP_LINKS:
            self.assertFalse(os.path.exists(os.path.join(inst.DESKTOP, name)))
        self.assertIsNone(run.process.poll(), "the installer ended after a failure")

    def test_full_drive_fails_and_a_second_press_succeeds_once_there_is_room(self):
        # Room for the archive copy but not for the unpacked tree.
        mount_point = sandbox.mounted_drive(self, "X", "120k", fixed=True)
        run = Installer(self)
        run.choose("X")
        self.expect_failure_then_window_open(run)
        self.assertFalse(os.path.exists(os.path.join(mount_point, "Velmora商城", "qarnUninstall.exe")))
        subprocess.run(["mount", "-o", "remount,size=8m", mount_point], check=True)
        run.press_install()
        self.assertEqual(run.answer()["text"], SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "X"))
        self.assertTrue(os.path.exists(os.path.join(mount_point, "Velmora商城", "qarnUninstall.exe")))

    def test_read_only_medium_fails_and_changes_nothing(self):
        mount_point = sandbox.mounted_drive(self, "Y", "1m", fixed=True)
        subprocess.run(["mount", "-o", "remount,ro", mount_point], check=True)
        run = Installer(self)
        run.choose("Y")
        self.expect_failure_then_window_open(run)
        self.assertEqual(os.listdir(mount_point), [])
        run.driver.run("close", TITLE)
        self.assertEqual(run.finish(), 0)


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver")
