"""Both programs on a locked-down PC, in a Wine prefix of this test's own
(a copy of the sandbox's, so the shared one is never changed): the
command interpreter refuses every command, and the Script Host is
unregistered. Running clients must still be ended before their files are
replaced, a program that only shares a client's name must survive, the
five shortcuts must carry their fields, and the uninstall must complete,
its own file included, with no error box."""
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SHARED = os.path.join(ROOT, "build", "sandbox")
LOCKED = os.path.join(ROOT, "build", "sandbox-locked")
# Every helper below (and the wine-exec they run) works in the locked
# prefix from here on.
os.environ["VELMORA_SANDBOX"] = LOCKED

sys.path.insert(0, HERE)
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import test_install  # noqa: E402

ARGS = None
CONFIRM_TITLE = "重要提示："
ERROR_TITLE = "错误："
YES = 6
SCRIPT_HOST = "wshom.ocx"


def make_locked_prefix():
    """A copy of the ready sandbox prefix with drives of its own, cmd.exe
    replaced by one that refuses to run commands (loaded as the native
    program it is, not as Wine's own), and the Script Host unregistered."""
    shutil.rmtree(LOCKED, ignore_errors=True)
    os.makedirs(LOCKED)
    subprocess.run(["cp", "-a", os.path.join(SHARED, "prefix"), os.path.join(LOCKED, "prefix")],
                   check=True)
    if os.path.exists(os.path.join(SHARED, "display")):
        shutil.copy(os.path.join(SHARED, "display"), os.path.join(LOCKED, "display"))
    for letter in "de":
        folder = os.path.join(LOCKED, "drive-" + letter)
        os.makedirs(folder)
        link = os.path.join(LOCKED, "prefix", "dosdevices", letter + ":")
        os.remove(link)
        os.symlink(folder, link)
    system = os.path.join(LOCKED, "prefix", "drive_c", "windows", "system32")
    os.remove(os.path.join(system, "cmd.exe"))
    shutil.copy(ARGS.locked_cmd, os.path.join(system, "cmd.exe"))
    inst.wine("reg", "add", "HKCU\\Software\\Wine\\DllOverrides", "/v", "cmd.exe", "/d", "native",
              "/f")
    done = inst.wine("regsvr32", "/u", SCRIPT_HOST)
    assert done.returncode == 0, "the Script Host could not be unregistered"
    sandbox.restart_wineserver()


def running_here(path):
    """True while a Windows program started from PATH (in this prefix's
    drives) runs, as the Unix side sees Wine's processes."""
    done = subprocess.run(["ps", "-eo", "args"], capture_output=True, text=True)
    wanted = os.path.realpath(path)
    return any(line.split(" ")[0] == wanted for line in done.stdout.splitlines())


class LockedDown(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        make_locked_prefix()

    @classmethod
    def tearDownClass(cls):
        sandbox.restart_wineserver()
        shutil.rmtree(LOCKED, ignore_errors=True)

    def setUp(self):
        inst.reset()
        self.driver = sandbox.Driver(ARGS.driver)
        test_install.ARGS = ARGS

    def start(self, path):
        process = sandbox.start(path, cwd=os.path.dirname(path))
        self.addCleanup(sandbox.stop, process)
        return process

    def start_clients(self, root):
        paths = [os.path.join(root, *rel.split("/")) for rel in inst.CLIENTS]
        processes = [self.start(path) for path in paths]
        self.assertTrue(sandbox.wait_until(lambda: all(running_here(p) for p in paths), 30),
                        "the clients did not start")
        return processes

    def assert_ended(self, processes):
        for process in processes:
            self.assertTrue(sandbox.wait_until(lambda: process.poll() is not None, 5),
                            "a client still runs")

    def assert_links(self):
        root = "D:\\Velmora商城"
        quote = root + "\\QX\\iOrbqarn.exe"
        updater = root + "\\Trade\\LiveUpdate-trade\\LiveUpdate.exe"
        icon = root + "\\QX\\orb2000.ico"
        links = [
            (os.path.join(inst.DESKTOP, "Velmora行情分析系统.lnk"), quote, root + "\\QX\\", icon,
             "Zephyr行情"),
            (os.path.join(inst.DESKTOP, "Velmora商城.lnk"), updater,
             root + "\\Trade\\LiveUpdate-trade\\", icon, "Velmora商城"),
            (os.path.join(inst.menu_folder(), "Velmora行情分析系统.lnk"), quote, root + "\\QX",
             None, "Zephyr行情"),
            (os.path.join(inst.menu_folder(), "Velmora商城.lnk"), updater,
             root + "\\Trade\\LiveUpdate-trade\\", None, "Velmora商城"),
            (os.path.join(inst.menu_folder(), "卸载.lnk"), root + "\\qarnUninstall.exe", root, None,
             "卸载客户端"),
        ]
        for path, target, folder, icon_location, description in links:
            with self.subTest(link=os.path.basename(path)):
                self.assertTrue(os.path.exists(path), "missing: " + path)
                fields = test_install.lnk_fields(path)
                self.assertEqual(fields.get("Local path"), target)
                self.assertEqual(fields.get("Working directory"), folder)
                self.assertEqual(fields.get("Description"), description)
                self.assertEqual(fields.get("Icon location"), icon_location)

    def test_install_and_uninstall_without_cmd_and_script_host(self):
        test_install.InstallRun.install_on(self, "D")
        root = inst.install_root("D")
        self.assert_links()

        # A program that only shares the updater's name, run from elsewhere.
        elsewhere = os.path.join(inst.DRIVE["D"], "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        stranger_path = os.path.join(elsewhere, "LiveUpdate.exe")
        shutil.copy(os.path.join(root, "Trade", "LiveUpdate-trade", "LiveUpdate.exe"),
                    stranger_path)
        stranger = self.start(stranger_path)

        # Installing over running clients: they are ended, their files
        # replaced, and the run succeeds.
        clients = self.start_clients(root)
        self.assertTrue(running_here(stranger_path))
        test_install.InstallRun.install_on(self, "D")
        self.assert_ended(clients)
        with zipfile.ZipFile(ARGS.payload) as archive:
            shipped = archive.read("Trade/TradeClient.exe")
        with open(os.path.join(root, "Trade", "TradeClient.exe"), "rb") as f:
            self.assertEqual(f.read(), shipped)
        self.assertIsNone(stranger.poll(), "an install ended a program outside the installation")

        # Uninstalling with the clients running: everything goes, the
        # uninstaller's own file included, and no box but the question.
        clients = self.start_clients(root)
        uninstaller = os.path.join(root, "qarnUninstall.exe")
        process = self.start(uninstaller)
        code, fields = self.driver.fields("answer-box", CONFIRM_TITLE, YES, 30000)
        self.assertEqual(code, 0, "no confirmation box")
        self.assertEqual(sandbox.finish(process), 0)
        self.assertNotEqual(self.driver.run("answer-box", ERROR_TITLE, 1, 2000)[0], 0,
                            "an error box was shown")
        self.assert_ended(clients)
        for gone in ["Trade", "QX", "QARN客户端资源.zip"]:
            self.assertFalse(os.path.exists(os.path.join(root, gone)), gone)
        self.assertTrue(sandbox.wait_until(lambda: not os.path.exists(uninstaller), 30),
                        "the uninstaller's own file stayed")
        temp = os.path.join(inst.USER, "Temp")
        self.assertTrue(sandbox.wait_until(
            lambda: not [n for n in os.listdir(temp) if n.lower().endswith(".exe")], 30),
            "the deletion helper's copy stayed in the temporary folder")
        self.assertIsNone(stranger.poll(), "the uninstall ended a program outside the installation")


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver", "locked-cmd")
