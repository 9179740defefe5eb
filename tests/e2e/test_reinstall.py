"""A reinstall that fails keeps the earlier installation exactly as it was,
and a run cut short leaves nothing that the next run or the uninstaller
cannot clean up: the real installer and uninstaller under Wine in the
sandbox, with full, read-only and held-open drives, a damaged payload and
an install record that cannot be written."""
import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import test_install  # noqa: E402

ARGS = None
TITLE = sandbox.INSTALLER_TITLE
STAGING = inst.PRODUCT + "~安装暂存"
CONFIRM_TITLE = "重要提示："
YES = 6


def link_paths():
    return ([os.path.join(inst.DESKTOP, n) for n in inst.DESKTOP_LINKS] +
            [os.path.join(inst.menu_folder(), n) for n in inst.MENU_LINKS])


def installation_state(drive_dir):
    """What an installation consists of: the tree, the five link files'
    bytes, the registry value."""
    links = {}
    for path in link_paths():
        with open(path, "rb") as f:
            links[os.path.basename(os.path.dirname(path)) + "/" + os.path.basename(path)] = f.read()
    return inst.tree_state(os.path.join(drive_dir, inst.PRODUCT)), links, inst.registry_value()


def with_bad_crc_in_last_file(installer, payload, out):
    """A copy of INSTALLER whose embedded archive says a CRC-32 for its last
    file that its data does not have (local header and central directory
    agree, so only the data check can tell)."""
    with open(payload, "rb") as f:
        archive = bytearray(f.read())
    with open(installer, "rb") as f:
        image = bytearray(f.read())
    at = image.find(archive)
    assert at >= 0, "the payload is not embedded whole"
    end = archive.rfind(b"PK\x05\x06")
    count, = struct.unpack_from("<H", archive, end + 10)
    directory, = struct.unpack_from("<I", archive, end + 16)
    last_file = None
    for _ in range(count):
        size, = struct.unpack_from("<I", archive, directory + 24)
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", archive, directory + 28)
        if size > 0:
            last_file = directory
        directory += 46 + name_length + extra_length + comment_length
    local, = struct.unpack_from("<I", archive, last_file + 42)
    for crc_at in (last_file + 16, local + 14):
        crc, = struct.unpack_from("<I", archive, crc_at)
        struct.pack_into("<I", image, at + crc_at, crc ^ 0xFFFFFFFF)
    with open(out, "wb") as f:
        f.write(image)
    return out


class Run(test_install.Installer):
    """The installer started from D:, optionally from another image."""

    def __init__(self, test, image=None):
        if image:
            saved = test_install.ARGS.installer
            test_install.ARGS.installer = image
            try:
                super().__init__(test)
            finally:
                test_install.ARGS.installer = saved
        else:
            super().__init__(test)


class Reinstall(unittest.TestCase):
    def setUp(self):
        inst.reset()
        for letter in inst.DRIVE:
            shutil.rmtree(os.path.join(inst.DRIVE[letter], STAGING), ignore_errors=True)
        self.addCleanup(inst.reset)

    def install(self, letter):
        run = Run(self)
        run.choose(letter)
        run.press_install()
        self.assertEqual(run.answer()["text"], test_install.SUCCEEDED)
        self.assertEqual(run.finish(), 0)

    def expect_failure(self, run, letter):
        run.choose(letter)
        run.press_install()
        self.assertEqual(run.answer()["text"], test_install.FAILED)
        self.assertIsNone(run.process.poll(), "the installer ended after a failure")

    def uninstall_everything(self, drive_dir):
        root = os.path.join(drive_dir, inst.PRODUCT)
        exe = os.path.join(root, "qarnUninstall.exe")
        process = sandbox.start(exe, cwd=root)
        self.addCleanup(sandbox.stop, process)
        code, fields = sandbox.Driver(ARGS.driver).fields("answer-box", CONFIRM_TITLE, YES, 30000)
        self.assertEqual(code, 0, "no confirmation box")
        self.assertEqual(sandbox.finish(process), 0)
        self.assertIsNone(inst.registry_value())
        for path in link_paths():
            self.assertFalse(os.path.exists(path), path)
        for gone in ["Trade", "QX", "QARN客户端资源.zip"]:
            self.assertFalse(os.path.exists(os.path.join(root, gone)), gone)
        self.assertFalse(os.path.exists(os.path.join(drive_dir, STAGING)))

    def fail_then_recover(self, letter, drive_dir, cause, cure, failing_image=None):
        """Install, make a reinstall fail, check that nothing of the earlier
        installation changed, take the cause away, retry, uninstall."""
        self.install(letter)
        before = installation_state(drive_dir)
        cause()
        run = Run(self, failing_image)
        self.expect_failure(run, letter)
        self.assertEqual(installation_state(drive_dir), before)
        self.assertFalse(os.path.exists(os.path.join(drive_dir, STAGING)),
                         "the staging folder was left behind")
        cure()
        if failing_image:
            run.driver.run("close", TITLE)
            self.assertEqual(run.finish(), 0)
            run = Run(self)
            run.choose(letter)
        run.press_install()
        self.assertEqual(run.answer()["text"], test_install.SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", letter))
        self.uninstall_everything(drive_dir)

    def test_failed_reinstalls_keep_the_earlier_installation(self):
        d = inst.DRIVE["D"]
        work = tempfile.mkdtemp(prefix="reinstall-", dir=sandbox.SANDBOX)
        self.addCleanup(shutil.rmtree, work, True)
        damaged = with_bad_crc_in_last_file(ARGS.installer, ARGS.payload,
                                            os.path.join(work, "VelmoraSetup.exe"))
        held = {}

        def hold():
            target = "D:\\" + inst.PRODUCT + "\\Trade\\TradeClient.exe"
            # Wine directly: the usual runner gives the program no input.
            held["process"] = subprocess.Popen(
                ["bash", "-c", 'source "$0" && exec wine "$@"',
                 os.path.join(sandbox.ROOT, "scripts", "lib", "sandbox.sh"),
                 ARGS.helper, "hold", target], stdin=subprocess.PIPE,
                stdout=subprocess.PIPE, env=dict(os.environ, DISPLAY=sandbox.display()))
            self.addCleanup(sandbox.stop, held["process"])
            self.assertEqual(held["process"].stdout.readline().strip(), b"held")

        def release():
            held["process"].stdin.close()
            held["process"].wait(timeout=30)
            held["process"].stdout.close()

        full = sandbox.mounted_drive(self, "X", "8m", fixed=True)
        read_only = sandbox.mounted_drive(self, "Y", "8m", fixed=True)
        inst.DRIVE.update({"X": full, "Y": read_only})
        self.addCleanup(lambda: [inst.DRIVE.pop(k, None) for k in ("X", "Y")])

        def key_access(sddl, required=True):
            env = dict(os.environ, DISPLAY=sandbox.display())
            done = subprocess.run([sandbox.WINE_EXEC, ARGS.helper, "key-access", inst.PRODUCT,
                                   sddl], env=env, capture_output=True, timeout=60)
            if required:
                self.assertEqual(done.returncode, 0, done.stdout)

        def registry_read_only():
            key_access("D:(A;;KR;;;WD)")
            # Gone with the uninstall unless a check failed before it.
            self.addCleanup(key_access, "D:(A;;KA;;;WD)", False)

        def registry_writable():
            key_access("D:(A;;KA;;;WD)")

        def remount(mount_point, options):
            subprocess.run(["mount", "-o", "remount," + options, mount_point], check=True)

        def too_small_for_two():
            usage = os.statvfs(full)
            used = (usage.f_blocks - usage.f_bfree) * usage.f_frsize
            remount(full, "size=%dk" % ((used + used // 2) // 1024 + 4))

        cases = [
            # drive, its folder, cause, cure, installer image of the failing run
            ("X", full, too_small_for_two, lambda: remount(full, "size=8m"), None),
            ("D", d, hold, release, None),
            ("Y", read_only, lambda: remount(read_only, "ro"), lambda: remount(read_only, "rw"),
             None),
            ("D", d, lambda: None, lambda: None, damaged),
            # The install record cannot be written: the switch is undone.
            ("D", d, registry_read_only, registry_writable, None),
        ]
        for letter, drive_dir, cause, cure, image in cases:
            with self.subTest(drive=letter, cause=cause.__name__, damaged=bool(image)):
                inst.reset()
                self.fail_then_recover(letter, drive_dir, cause, cure, image)

    def test_left_over_staging_is_cleaned_up_by_the_next_run_and_the_uninstaller(self):
        d = inst.DRIVE["D"]
        root = os.path.join(d, inst.PRODUCT)
        staging = os.path.join(d, STAGING)
        self.install("D")
        before = installation_state(d)
        # A run killed between the two renames of its switch: the earlier
        # tree lies in the staging folder, a new one half built beside it.
        os.makedirs(os.path.join(staging, "new", "Trade"))
        with open(os.path.join(staging, "new", "Trade", "TradeClient.exe"), "wb") as f:
            f.write(b"half")
        os.rename(root, os.path.join(staging, "old"))
        # The next run fails (a damaged payload), yet the earlier
        # installation is back in place and the staging folder gone.
        work = tempfile.mkdtemp(prefix="leftover-", dir=sandbox.SANDBOX)
        self.addCleanup(shutil.rmtree, work, True)
        damaged = with_bad_crc_in_last_file(ARGS.installer, ARGS.payload,
                                            os.path.join(work, "VelmoraSetup.exe"))
        run = Run(self, damaged)
        self.expect_failure(run, "D")
        run.driver.run("close", TITLE)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(installation_state(d), before)
        self.assertFalse(os.path.exists(staging))
        # Left over again: the uninstaller removes it with the rest.
        os.makedirs(os.path.join(staging, "new", "QX"))
        with open(os.path.join(staging, "new", "QX", "ICONFIG.ini"), "w") as f:
            f.write("[ICONFIG]\n")
        self.uninstall_everything(d)

    def test_uninstaller_that_cannot_be_written_fails_the_run_and_keeps_the_earlier(self):
        c, d = inst.DRIVE["C"], inst.DRIVE["D"]
        self.install("C")
        before = installation_state(c)
        # A root on D: that no installation recorded, with a folder where
        # the uninstaller goes.
        blocker = os.path.join(d, inst.PRODUCT, "qarnUninstall.exe")
        os.makedirs(blocker)
        with open(os.path.join(blocker, "keep.txt"), "w") as f:
            f.write("not the installer's")
        run = Run(self)
        self.expect_failure(run, "D")
        self.assertEqual(installation_state(c), before)
        self.assertEqual(inst.tree_state(os.path.join(d, inst.PRODUCT)),
                         {"qarnUninstall.exe/": "folder",
                          os.path.join("qarnUninstall.exe", "keep.txt"):
                              hashlib.sha256(b"not the installer's").hexdigest()})
        self.assertFalse(os.path.exists(os.path.join(d, STAGING)))

        # With the folder gone the new tree goes into that root as
        # unpacking into it would: what it holds of the same names is
        # replaced, everything else stays.
        shutil.rmtree(blocker)
        foreign = os.path.join(d, inst.PRODUCT, "Trade", "user.cfg")
        stale = os.path.join(d, inst.PRODUCT, "QX", "ICONFIG.ini")
        for path in (foreign, stale):
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("stale")
        run.press_install()
        self.assertEqual(run.answer()["text"], test_install.SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))
        self.assertFalse(os.path.exists(os.path.join(c, inst.PRODUCT)))
        self.assertTrue(os.path.isfile(os.path.join(d, inst.PRODUCT, "qarnUninstall.exe")))
        with open(foreign) as f:
            self.assertEqual(f.read(), "stale")
        with open(stale, encoding="gbk") as f:
            self.assertIn("BASEPATH=D:\\" + inst.PRODUCT + "\\QX\n", f.read())
        self.assertFalse(os.path.exists(os.path.join(d, STAGING)))


class Responsive(unittest.TestCase):
    """The window answers while the run's own work is held up: the first
    thread the run starts after the clients' wait (its worker) is busy
    removing a large left-over staging folder when it is stopped (see
    test_install.HeldRun), as a drive that takes seconds per file would
    hold it, and a request to end the session is sent to the window again
    and again meanwhile."""

    def setUp(self):
        inst.reset()
        shutil.rmtree(os.path.join(inst.DRIVE["D"], STAGING), ignore_errors=True)
        self.addCleanup(inst.reset)
        self.addCleanup(shutil.rmtree, os.path.join(inst.DRIVE["D"], STAGING), True)

    def ask(self, command="ask", timeout_ms=1000):
        env = dict(os.environ, DISPLAY=sandbox.display())
        out = subprocess.run([sandbox.WINE_EXEC, ARGS.helper, command, TITLE, str(timeout_ms)],
                             env=env, capture_output=True, timeout=60).stdout.decode()
        return dict(t.split("=", 1) for t in out.split() if "=" in t)

    def start_run_and_hold_its_worker(self):
        """Presses install with a large left-over staging folder on D: and
        freezes the run's worker while it removes it; returns the run."""
        run = test_install.HeldRun(self)
        run.choose("D")
        run.press_install_and_hold()
        return run

    def test_window_answers_within_a_second_and_refuses_to_end_the_session(self):
        run = self.start_run_and_hold_its_worker()
        answers = []
        started = time.time()
        while time.time() - started < 4:
            answers.append(self.ask())
        # The run cannot end while its worker stands still.
        self.assertNotEqual(run.driver.run("answer-box", test_install.BOX_TITLE, 1, 1)[0], 0)
        run.release()
        self.assertGreater(len(answers), 2, answers)
        for answer in answers:
            self.assertEqual(answer.get("answered"), "1", answers)
            self.assertLess(int(answer["ms"]), 1000, answers)
            self.assertEqual(answer.get("result"), "0", "a run must not let the session end")
        self.assertEqual(run.answer()["text"], test_install.SUCCEEDED)
        self.assertEqual(run.finish(), 0)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))
        self.assertFalse(os.path.exists(os.path.join(inst.DRIVE["D"], STAGING)))

    def test_a_session_that_ends_anyway_leaves_the_earlier_installation(self):
        Reinstall.install(self, "D")
        before = installation_state(inst.DRIVE["D"])
        run = self.start_run_and_hold_its_worker()
        # The window lets the session go only once the run's step is over
        # (at most a few seconds); then the run stops short of its switch.
        ended = self.ask("end", 20000)
        self.assertEqual(ended.get("answered"), "1", ended)
        run.release()
        self.assertEqual(run.answer()["text"], test_install.FAILED)
        self.assertEqual(installation_state(inst.DRIVE["D"]), before)
        self.assertFalse(os.path.exists(os.path.join(inst.DRIVE["D"], STAGING)))
        run.driver.run("close", TITLE)
        self.assertEqual(run.finish(), 0)


if __name__ == "__main__":
    SHARES_ARGS_WITH = (test_install,)
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver", "helper")
