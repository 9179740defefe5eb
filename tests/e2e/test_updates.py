"""Updates that never get stuck, as a user meets them: the installer started
from D: installs on C:, then reinstalls over it after the client has
written files and folders whose names begin with a full stop, after an
earlier run left an aside folder that cannot be removed, and after a run
was cut between the two renames of its switch with the move back refused.
The last test runs archives of installed paths around each length limit
through the build's check and through a real install: the two must agree.
Runs are silent (/S /D=C) so that their exit codes and logs tell what
happened; the test driver reads the whole exit code."""
import io
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402

ARGS = None
STAGING = inst.PRODUCT + "~安装暂存"
EARLIER_IN_USE = 32
INSTALL_FAILURE = 1603


def write(path, data=b"x"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def immutable(test, path):
    """Makes PATH immutable (chattr +i): neither renamed nor deleted, by
    anyone, so a program under Wine is refused as Windows refuses a held
    folder. Skips the test where the file system or the user cannot."""
    if subprocess.run(["chattr", "+i", path], capture_output=True).returncode != 0:
        test.skipTest("chattr +i is not possible here (needs root and ext2/3/4)")
    test.addCleanup(subprocess.run, ["chattr", "-i", path], capture_output=True)


class Updates(unittest.TestCase):
    def setUp(self):
        self.clean()
        self.addCleanup(self.clean)
        self.driver = sandbox.Driver(ARGS.driver)
        folder = os.path.join(inst.DRIVE["D"], "downloads")
        os.makedirs(folder, exist_ok=True)
        self.setup_exe = os.path.join(folder, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, self.setup_exe)
        self.log_path = os.path.join(inst.DRIVE["D"], "logs", "updates.txt")
        self.root = inst.install_root("C")
        self.staging = os.path.join(inst.DRIVE["C"], STAGING)

    def clean(self):
        for letter in inst.DRIVE:
            staging = os.path.join(inst.DRIVE[letter], STAGING)
            if os.path.exists(staging):
                subprocess.run(["chattr", "-R", "-i", staging], capture_output=True)
            shutil.rmtree(staging, ignore_errors=True)
        inst.reset()

    def run_program(self, exe, *args):
        """Runs a program silently to its end; (exit code, its log)."""
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        os.makedirs(os.path.dirname(self.log_path), exist_ok=True)
        code, fields = self.driver.fields("run", 120000, sandbox.winpath(exe), "/S", *args,
                                          "/LOG=" + sandbox.winpath(self.log_path), timeout=150)
        self.assertEqual(code, 0, "the program did not end in time")
        log = ""
        if os.path.exists(self.log_path):
            with open(self.log_path, "rb") as f:
                log = f.read().decode("utf-8")
        return int(dict(fields)["exit"]), log

    def install(self, expected=0, image=None):
        code, log = self.run_program(image or self.setup_exe, "/D=C")
        self.assertEqual(code, expected, log)
        return log

    def uninstall(self, expected=0):
        code, log = self.run_program(os.path.join(self.root, "qarnUninstall.exe"))
        self.assertEqual(code, expected, log)
        return log

    def hold(self, path):
        """Keeps PATH open without any sharing until the test ends (or the
        returned release is called), as a client or scanner would."""
        process = subprocess.Popen(
            ["bash", "-c", 'source "$0" && exec wine "$@"',
             os.path.join(sandbox.ROOT, "scripts", "lib", "sandbox.sh"),
             ARGS.helper, "hold", "C:\\" + os.path.relpath(path, inst.DRIVE["C"]).replace("/", "\\")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            env=dict(os.environ, DISPLAY=sandbox.display()))
        self.addCleanup(sandbox.stop, process)
        self.assertEqual(process.stdout.readline().strip(), b"held")

        def release():
            process.stdin.close()
            process.wait(timeout=30)
            process.stdout.close()
        return release

    def test_names_beginning_with_a_full_stop_never_block_updates(self):
        # What the client writes, and what a failed run of a payload
        # holding such names leaves in its new tree.
        written_by_client = [os.path.join("QX", ".lock"), os.path.join("QX", ".cache", "state")]
        left_by_failed_run = [os.path.join("new", "QX", ".lock"),
                              os.path.join("new", ".cache", "state")]
        self.install()
        for name in written_by_client:
            write(os.path.join(self.root, name))
        self.install()
        self.assertFalse(os.path.exists(self.staging), "the replaced tree stayed behind")
        for name in left_by_failed_run:
            write(os.path.join(self.staging, name))
        self.install()
        self.assertFalse(os.path.exists(self.staging), "the failed run's tree stayed behind")
        self.install()
        # The uninstaller removes the client trees whole as well: a client
        # that writes ".lock" must not make every uninstall report 1603.
        for name in written_by_client:
            write(os.path.join(self.root, name))
        self.uninstall()
        for gone in ["QX", "Trade"]:
            self.assertFalse(os.path.exists(os.path.join(self.root, gone)), gone)

    def test_an_aside_folder_that_cannot_be_removed_blocks_no_reinstall(self):
        self.install()
        before = inst.tree_state(self.root)
        cases = [
            # how the leftover is kept, and the folder name an earlier
            # version or this one gave its aside
            ("held", "old"),
            ("immutable", "old01"),
        ]
        releases = []
        for how, aside in cases:
            with self.subTest(how=how):
                leftover = os.path.join(self.staging, aside, "QX", "iOrbqarn.exe")
                write(leftover)
                if how == "held":
                    releases.append(self.hold(leftover))
                else:
                    immutable(self, leftover)
                self.install()
                self.install()  # and the next one as well
                self.assertEqual(inst.tree_state(self.root), before)
        # Once nothing holds them, the uninstaller removes the leftovers.
        for release in releases:
            release()
        subprocess.run(["chattr", "-R", "-i", self.staging], capture_output=True)
        self.uninstall()
        self.assertFalse(os.path.exists(self.staging))

    def test_an_earlier_tree_that_cannot_be_moved_back_is_never_deleted(self):
        self.install()
        # A run cut between the two renames of its switch: the root is
        # gone, the earlier tree lies aside in the staging folder.
        aside = os.path.join(self.staging, "old")
        os.makedirs(self.staging)
        os.rename(self.root, aside)
        before = inst.tree_state(aside)
        immutable(self, aside)  # the move back is refused
        log = self.install(expected=EARLIER_IN_USE)
        self.assertEqual(inst.tree_state(aside), before, "the earlier tree was touched")
        self.assertIn('step "put earlier tree back": FAILED', log)
        self.assertIn("C:\\%s\\old" % STAGING, log)
        self.assertFalse(os.path.exists(self.root))
        # Once it can move, the next run puts it back and updates it.
        subprocess.run(["chattr", "-i", aside], check=True)
        self.install()
        self.assertTrue(os.path.isfile(os.path.join(self.root, "qarnUninstall.exe")))
        self.assertFalse(os.path.exists(self.staging))


    def test_an_unreadable_recorded_drive_blocks_no_install_elsewhere(self):
        dosdevices = os.path.join(sandbox.SANDBOX, "prefix", "dosdevices")
        drive_x = os.path.join(dosdevices, "x:")
        self.addCleanup(lambda: os.path.lexists(drive_x) and os.remove(drive_x))
        cases = [
            # what X: is now, and whether the log must name it
            ("cannot be read", lambda: os.symlink(drive_x, drive_x), True),  # a link loop
            ("removed", lambda: os.symlink(os.path.join(self.staging, "gone"), drive_x), False),
        ]
        for label, make, named in cases:
            with self.subTest(label):
                inst.reset()
                if os.path.lexists(drive_x):
                    os.remove(drive_x)
                make()
                inst.set_registry_value("REG_SZ", "X")
                log = self.install()
                self.assertEqual(inst.registry_value(), ("REG_SZ", "C"))
                self.assertTrue(os.path.isfile(os.path.join(self.root, "qarnUninstall.exe")))
                if named:
                    self.assertIn('step "check earlier installation": FAILED', log)
                    self.assertIn("X:\\" + inst.PRODUCT, log)


    def test_started_from_inside_the_install_root_with_a_helper_running_there(self):
        self.install()
        # A setup the client's updater downloaded into its own folder, and a
        # helper the client started, with a name of its own.
        inside = os.path.join(self.root, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, inside)
        helper = os.path.join(self.root, "Trade", "CrashHelper.exe")
        shutil.copy(os.path.join(self.root, "Trade", "TradeClient.exe"), helper)
        process = sandbox.start(helper, cwd=os.path.dirname(helper))
        self.addCleanup(sandbox.stop, process)
        self.assertTrue(sandbox.wait_until(
            lambda: "crashhelper.exe" in inst.running_images(), 30), "the helper did not start")
        code, log = self.run_program(inside, "/D=C")
        self.assertEqual(code, 0, log)
        for name in ["qarnUninstall.exe", "QARN客户端资源.zip", "QX", "Trade"]:
            self.assertTrue(os.path.exists(os.path.join(self.root, name)), name)
        self.assertFalse(os.path.exists(helper), "the helper's tree was not replaced")
        self.assertTrue(sandbox.wait_until(lambda: process.poll() is not None, 10),
                        "the helper was not ended")
        # The running installer went aside with the earlier tree (Windows
        # renames a running image but does not delete it): what could not
        # be removed yet is named, and the next run removes it.
        if os.path.exists(self.staging):
            self.assertIn('step "remove replaced tree": FAILED, at C:\\' + STAGING, log)
        self.install()
        self.assertFalse(os.path.exists(self.staging))


    def test_a_held_file_the_new_tree_does_not_replace_stays_and_the_rest_is_switched(self):
        self.install()
        held = os.path.join(self.root, "client.log")
        write(held, b"the client's own")
        release = self.hold(held)
        with open(os.path.join(self.root, "QX", "ICONFIG.ini"), "ab") as f:
            f.write(b"; changed since\r\n")
        log = self.install()
        self.assertIn('step "move earlier entry aside": FAILED, Win32 error 32', log)
        self.assertIn("at C:\\%s\\client.log" % inst.PRODUCT, log)
        with open(held, "rb") as f:
            self.assertEqual(f.read(), b"the client's own")
        with open(os.path.join(self.root, "QX", "ICONFIG.ini"), "rb") as f:
            self.assertNotIn(b"changed since", f.read(), "the earlier tree was not replaced")
        self.assertFalse(os.path.exists(self.staging))
        release()


    def test_a_held_file_the_new_tree_replaces_is_waited_for_then_fails_the_switch(self):
        self.install()
        before = inst.tree_state(self.root)
        release = self.hold(os.path.join(self.root, "Trade", "TradeClient.exe"))
        started = time.monotonic()
        log = self.install(expected=EARLIER_IN_USE)
        waited = time.monotonic() - started
        self.assertIn('step "switch to new tree": FAILED, Win32 error 32', log)
        self.assertEqual(inst.tree_state(self.root), before)
        self.assertFalse(os.path.exists(self.staging))
        # Held for a few seconds only, as a scanner holds a file it reads:
        # the switch waits it out.
        self.assertGreaterEqual(waited, 7.5, "a hold was not waited for")
        timer = threading.Timer(3, release)
        timer.start()
        self.addCleanup(timer.cancel)
        self.install()
        self.assertFalse(os.path.exists(self.staging))


# Installed paths on C:, in bytes: "C:\Velmora商城\QX\" is 18 of them
# (the two Chinese characters are two bytes each in code page 936).
QX_PREFIX = len("C:\\Velmora\\QX\\") + 4


def archive_of_size(entries, size):
    """A ZIP archive of exactly SIZE bytes holding ENTRIES (name, data or
    None for a folder) and a stored filler file that takes up the rest."""
    def build(filler):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as z:
            for name, data in entries + [("QX/filler.bin", b"\0" * filler)]:
                info = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0))
                info.create_system = 0  # DOS attributes, as Windows tools write them
                info.external_attr = 0x10 if data is None else 0x20
                z.writestr(info, b"" if data is None else data)
        return out.getvalue()
    bare = build(0)
    assert len(bare) <= size, "the entries alone are larger than the payload"
    blob = build(size - len(bare))
    assert len(blob) == size
    return blob


class PathLengths(unittest.TestCase):
    """The build's check and a real install agree at every length."""

    def setUp(self):
        Updates.clean(self)
        self.addCleanup(Updates.clean, self)
        self.driver = sandbox.Driver(ARGS.driver)
        self.work = os.path.join(inst.DRIVE["D"], "lengths")
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        self.addCleanup(shutil.rmtree, self.work, True)
        with open(ARGS.payload, "rb") as f:
            self.payload = f.read()
        with open(ARGS.installer, "rb") as f:
            self.image = f.read()
        self.at = self.image.find(self.payload)
        self.assertGreaterEqual(self.at, 0, "the payload is not embedded whole")

    def checked(self, blob):
        path = os.path.join(self.work, "client.zip")
        with open(path, "wb") as f:
            f.write(blob)
        done = subprocess.run([ARGS.payload_check, path], capture_output=True)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        return done.returncode == 0

    def installed(self, blob):
        """A copy of the installer that carries BLOB (as large as the demo
        payload) in place of its archive, run silently: installed or not."""
        image = self.image[:self.at] + blob + self.image[self.at + len(blob):]
        exe = os.path.join(self.work, "VelmoraSetup.exe")
        with open(exe, "wb") as f:
            f.write(image)
        code, fields = self.driver.fields("run", 120000, sandbox.winpath(exe), "/S", "/D=C",
                                          timeout=150)
        self.assertEqual(code, 0, "the installer did not end in time")
        exit_code = int(dict(fields)["exit"])
        self.assertIn(exit_code, (0, INSTALL_FAILURE))
        inst.reset()
        return exit_code == 0

    def test_build_check_and_install_agree_around_each_limit(self):
        file_limit, folder_limit = 244, 232  # installed bytes, trailing "\" counted for folders
        rows = [("file", n) for n in (file_limit - 1, file_limit, file_limit + 1, 252)]
        rows += [("folder", n) for n in (folder_limit - 1, folder_limit, folder_limit + 1)]
        for kind, length in rows:
            with self.subTest(kind=kind, installed_length=length):
                if kind == "file":
                    entries = [("QX/", None), ("QX/" + "n" * (length - QX_PREFIX), b"long")]
                else:
                    entries = [("QX/", None), ("QX/" + "f" * (length - QX_PREFIX - 1) + "/", None)]
                blob = archive_of_size(entries, len(self.payload))
                expected = length <= (file_limit if kind == "file" else folder_limit)
                self.assertEqual(self.checked(blob), expected, "the build's check")
                self.assertEqual(self.installed(blob), expected, "the install")


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver", "helper",
                      "payload-check")
