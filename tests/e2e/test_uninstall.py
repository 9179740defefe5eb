"""The uninstaller end to end, after a real install by the installer: the
answers it takes, what it removes and keeps, and its own file gone once
it has ended."""
import os
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import test_install  # noqa: E402

ARGS = None
CONFIRM_TITLE = "重要提示："
CONFIRM_TEXT = "您确定要卸载 Velmora商城客户端 吗？"
ERROR_TITLE = "错误："
ERROR_TEXT = "卸载失败！尚未安装Velmora商城客户端！"
YES, NO, OK = 6, 7, 1


class Uninstall(unittest.TestCase):
    def setUp(self):
        inst.reset()
        self.driver = sandbox.Driver(ARGS.driver)

    def install(self):
        test_install.ARGS = ARGS
        test_install.InstallRun.install_on(self, "D")
        self.root = inst.install_root("D")
        self.uninstaller = os.path.join(self.root, "qarnUninstall.exe")

    def start_uninstaller(self, path):
        # Started as the Start-menu shortcut does: working folder the root.
        process = sandbox.start(path, cwd=os.path.dirname(path))
        self.addCleanup(sandbox.stop, process)
        return process

    def answer(self, title, button):
        """Answers the box; its fields, with "buttons" the ids it offers."""
        code, fields = self.driver.fields("answer-box", title, button, 30000)
        self.assertEqual(code, 0, "no box titled " + title)
        box = dict(fields)
        box["buttons"] = sorted(int(v) for k, v in fields if k == "button")
        return box

    def test_no_keeps_everything(self):
        self.install()
        before = sorted(test_install.tree_files(self.root))
        process = self.start_uninstaller(self.uninstaller)
        box = self.answer(CONFIRM_TITLE, NO)
        self.assertEqual(box["text"], CONFIRM_TEXT)
        self.assertEqual(box["buttons"], [YES, NO])
        self.assertEqual(box["owner"], "(none)")
        self.assertEqual(sandbox.finish(process), 0)
        self.assertEqual(sorted(test_install.tree_files(self.root)), before)
        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))
        self.assertTrue(os.path.exists(os.path.join(inst.menu_folder(), "卸载.lnk")))

    def test_yes_removes_the_installation_and_the_uninstaller_itself(self):
        self.install()
        clients = [sandbox.start(os.path.join(self.root, *rel.split("/"))) for rel in inst.CLIENTS]
        for process in clients:
            self.addCleanup(sandbox.stop, process)
        names = [os.path.basename(rel).lower() for rel in inst.CLIENTS]
        self.assertTrue(sandbox.wait_until(lambda: all(n in inst.running_images() for n in names), 20))
        # Both cores kept busy: the self-deletion must not depend on timing.
        burners = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(2)]
        for burner in burners:
            self.addCleanup(burner.kill)
        process = self.start_uninstaller(self.uninstaller)
        box = self.answer(CONFIRM_TITLE, YES)
        self.assertEqual(box["text"], CONFIRM_TEXT)
        self.assertEqual(sandbox.finish(process), 0)
        for burner in burners:
            burner.kill()

        for process in clients:
            self.assertTrue(sandbox.wait_until(lambda: process.poll() is not None, 20),
                            "a client still runs")
        self.assertIsNone(inst.registry_value())
        for name in inst.DESKTOP_LINKS:
            self.assertFalse(os.path.exists(os.path.join(inst.DESKTOP, name)), name)
        self.assertFalse(os.path.exists(inst.menu_folder()))
        for gone in ["Trade", "QX", "QARN客户端资源.zip"]:
            self.assertFalse(os.path.exists(os.path.join(self.root, gone)), gone)
        self.assertTrue(os.path.isdir(self.root), "the install root itself must stay")
        self.assertTrue(sandbox.wait_until(lambda: not os.path.exists(self.uninstaller), 30),
                        "the uninstaller's own file stayed")
        self.assertEqual(os.listdir(self.root), [], "something was left in the install root")

        # A second start reports that nothing is installed.
        again = os.path.join(self.root, "qarnUninstall.exe")
        shutil.copy(ARGS.uninstaller, again)
        process = self.start_uninstaller(again)
        self.assertEqual(self.answer(ERROR_TITLE, OK)["text"], ERROR_TEXT)
        self.assertEqual(sandbox.finish(process), 0)
        self.assertTrue(sandbox.wait_until(lambda: not os.path.exists(again), 30))

    def test_not_installed_states_report_and_delete_only_the_uninstaller(self):
        states = [("no key", None), ("REG_DWORD", ("REG_DWORD", "4")),
                  ("shibai", ("REG_SZ", "shibai"))]
        folder = os.path.join(inst.DRIVE["D"], "lone")
        for label, value in states:
            with self.subTest(label):
                inst.clear_registry()
                if value:
                    inst.set_registry_value(*value)
                os.makedirs(folder, exist_ok=True)
                exe = os.path.join(folder, "qarnUninstall.exe")
                shutil.copy(ARGS.uninstaller, exe)
                neighbour = os.path.join(folder, "other.txt")
                with open(neighbour, "w") as f:
                    f.write("stays")
                process = self.start_uninstaller(exe)
                box = self.answer(ERROR_TITLE, OK)
                self.assertEqual(box["text"], ERROR_TEXT)
                self.assertEqual(box["buttons"], [OK])
                self.assertEqual(box["icon"], "1")
                self.assertEqual(sandbox.finish(process), 0)
                self.assertTrue(sandbox.wait_until(lambda: not os.path.exists(exe), 30))
                self.assertTrue(os.path.exists(neighbour))

    def test_empty_recorded_value_removes_nothing_outside(self):
        inst.set_registry_value("REG_SZ", "")
        decoy = os.path.join(inst.DRIVE["D"], "Velmora商城", "QX")
        os.makedirs(decoy, exist_ok=True)
        folder = os.path.join(inst.DRIVE["D"], "lone")
        os.makedirs(folder, exist_ok=True)
        exe = os.path.join(folder, "qarnUninstall.exe")
        shutil.copy(ARGS.uninstaller, exe)
        process = self.start_uninstaller(exe)
        self.answer(CONFIRM_TITLE, YES)
        self.assertEqual(sandbox.finish(process), 0)
        self.assertTrue(os.path.isdir(decoy))
        self.assertIsNone(inst.registry_value())

    def test_a_link_inside_the_tree_is_not_followed(self):
        self.install()
        outside = os.path.join(inst.DRIVE["D"], "outside")
        os.makedirs(outside, exist_ok=True)
        self.addCleanup(shutil.rmtree, outside, True)
        with open(os.path.join(outside, "keep.txt"), "w") as f:
            f.write("not the installer's")
        os.symlink(outside, os.path.join(self.root, "QX", "DATA", "link"))
        process = self.start_uninstaller(self.uninstaller)
        self.answer(CONFIRM_TITLE, YES)
        self.assertEqual(sandbox.finish(process), 0)
        self.assertTrue(os.path.exists(os.path.join(outside, "keep.txt")),
                        "a file behind a link inside the tree was deleted")
        # Everything else of the tree is gone (Wine cannot remove the link
        # itself, so it and the folders above it stay).
        self.assertFalse(os.path.exists(os.path.join(self.root, "QX", "ICONFIG.ini")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "Trade")))

    def test_names_beginning_with_a_full_stop_go_with_their_folders(self):
        # A client's ".lock" or ".cache" once kept its folders, and every
        # uninstall reported that something remained.
        self.install()
        dots = [os.path.join(self.root, "Trade", "logs", ".keep"),
                os.path.join(self.root, "QX", ".cache", "state")]
        for dot in dots:
            os.makedirs(os.path.dirname(dot), exist_ok=True)
            with open(dot, "w") as f:
                f.write("")
        process = self.start_uninstaller(self.uninstaller)
        self.answer(CONFIRM_TITLE, YES)
        self.assertEqual(sandbox.finish(process), 0)
        self.assertFalse(os.path.exists(os.path.join(self.root, "Trade")))
        self.assertFalse(os.path.exists(os.path.join(self.root, "QX")))

if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver")
