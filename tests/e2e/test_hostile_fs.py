"""Hostile file systems: links in and above the installation, a look-alike
name beside a link, an install root that another account made, shell
folders that cannot be found. Each case drives the real installer or
uninstaller in the sandbox and checks that a marker folder outside the
installation is exactly as it was.

Wine 8 makes no NTFS junctions: a Unix symlink to a folder shows to
Windows programs as a directory reparse point, which is what these cases
plant. Wine cannot remove such a link, so where the programs would unlink
it, the link may stay; its target must never change. A folder of another
Unix user shows as owned by another account.

For the uninstaller an installation is laid out as the installer leaves
it (the archive unpacked into the root, its copy, the uninstaller and the
registry value), which spares an installer run per case."""
import os
import shutil
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import installation as inst  # noqa: E402
import sandbox  # noqa: E402
import test_install  # noqa: E402

ARGS = None
CONFIRM_TITLE = "重要提示："
YES = 6
ARCHIVE = "QARN客户端资源.zip"
UNINSTALLER = "qarnUninstall.exe"


def snapshot(folder):
    """Every entry below FOLDER with its kind and contents, links unfollowed."""
    found = {}
    for parent, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(parent, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[rel] = "link:" + os.readlink(path)
            elif os.path.isdir(path):
                found[rel] = "folder"
            else:
                with open(path, "rb") as f:
                    found[rel] = f.read()
    return found


def remove_any(path):
    if os.path.islink(path) or os.path.isfile(path):
        os.remove(path)
    elif os.path.isdir(path):
        shutil.rmtree(path)


class HostileFileSystem(unittest.TestCase):
    def setUp(self):
        self.root = inst.install_root("D")
        self.marker = os.path.join(inst.DRIVE["D"], "outside-marker")
        self.clean()
        self.addCleanup(self.clean)
        self.plant_marker()

    def plant_marker(self):
        """Looks like an installation, so that a removal or an install that
        went through a link would change it."""
        remove_any(self.marker)
        os.makedirs(os.path.join(self.marker, "Trade", "sub"))
        os.makedirs(os.path.join(self.marker, "QX"))
        for rel in ["keep.txt", ARCHIVE, "Trade/TradeClient.exe", "Trade/sub/keep.txt",
                    "QX/ICONFIG.ini", "QX/keep.txt"]:
            with open(os.path.join(self.marker, *rel.split("/")), "w") as f:
                f.write("not the installer's: " + rel)
        self.marker_before = snapshot(self.marker)

    def clean(self):
        remove_any(self.root)
        remove_any(self.marker)
        inst.reset()

    def assert_marker_untouched(self):
        self.assertEqual(snapshot(self.marker), self.marker_before,
                         "the marker folder outside the installation changed")

    def lay_out_installation(self):
        os.makedirs(self.root)
        with zipfile.ZipFile(ARGS.payload) as archive:
            archive.extractall(self.root)
        shutil.copy(ARGS.payload, os.path.join(self.root, ARCHIVE))
        shutil.copy(ARGS.uninstaller, os.path.join(self.root, UNINSTALLER))
        inst.set_registry_value("REG_SZ", "D")

    def link_to_marker(self, path):
        remove_any(path)
        os.symlink(self.marker, path)

    def run_uninstaller(self, exe=None):
        exe = exe or os.path.join(self.root, UNINSTALLER)
        process = sandbox.start(exe, cwd=os.path.dirname(exe))
        self.addCleanup(sandbox.stop, process)
        code, _ = sandbox.Driver(ARGS.driver).run("answer-box", CONFIRM_TITLE, YES, 30000)
        self.assertEqual(code, 0, "no confirmation box")
        self.assertEqual(sandbox.finish(process), 0)

    def run_installer_expecting_failure(self):
        test_install.ARGS = ARGS
        run = test_install.Installer(self)
        run.choose("D")
        run.press_install()
        self.assertEqual(run.answer()["text"], test_install.FAILED)
        run.driver.run("close", test_install.TITLE)
        self.assertEqual(run.finish(), 0)

    # The root, Trade or QX is a link: the uninstaller removes nothing
    # through it, the installer writes nothing through it and fails before
    # it removes anything, so the earlier installation stays.
    def test_links_in_place_of_the_installation_folders(self):
        for name in ["", "Trade", "QX"]:
            for program in ["uninstaller", "installer"]:
                with self.subTest(folder=name or "install root", program=program):
                    remove_any(self.root)
                    inst.reset()
                    self.plant_marker()
                    self.lay_out_installation()
                    exe = os.path.join(inst.DRIVE["D"], "lone", UNINSTALLER)
                    os.makedirs(os.path.dirname(exe), exist_ok=True)
                    shutil.copy(ARGS.uninstaller, exe)
                    self.link_to_marker(os.path.join(self.root, name) if name else self.root)
                    before = snapshot(self.root) if name else None
                    if program == "uninstaller":
                        self.run_uninstaller(exe)
                    else:
                        self.run_installer_expecting_failure()
                        if name:
                            self.assertEqual(snapshot(self.root), before,
                                             "the earlier installation changed")
                        self.assertEqual(inst.registry_value(), ("REG_SZ", "D"))
                    self.assert_marker_untouched()
                    if program == "uninstaller" and name:
                        other = "QX" if name == "Trade" else "Trade"
                        self.assertFalse(os.path.exists(os.path.join(self.root, other)),
                                         "the folder beside the link stayed")

    # "Ðata" is shown as "Data" in code page 936; a link named "Data" beside
    # it must not be taken for the real folder.
    def test_look_alike_name_beside_a_link(self):
        self.lay_out_installation()
        real = os.path.join(self.root, "QX", "Ðata")
        os.makedirs(real)
        with open(os.path.join(real, "inner.txt"), "w") as f:
            f.write("the installation's")
        self.link_to_marker(os.path.join(self.root, "QX", "Data"))
        self.run_uninstaller()
        self.assert_marker_untouched()
        self.assertFalse(os.path.exists(real), "the real folder of the look-alike name stayed")
        self.assertFalse(os.path.exists(os.path.join(self.root, "Trade")))

    # Another account made the root first: nothing is written into it.
    def test_install_root_owned_by_another_account(self):
        os.makedirs(self.root)
        planted = os.path.join(self.root, "planted.txt")
        with open(planted, "w") as f:
            f.write("someone else's")
        self.link_to_marker(os.path.join(self.root, "QX"))
        os.chown(self.root, 65534, 65534)  # nobody
        before = snapshot(self.root)
        self.run_installer_expecting_failure()
        self.assertEqual(snapshot(self.root), before)
        self.assert_marker_untouched()
        self.assertIsNone(inst.registry_value())
        # Without the link the owner alone refuses it.
        os.remove(os.path.join(self.root, "QX"))
        before = snapshot(self.root)
        self.run_installer_expecting_failure()
        self.assertEqual(snapshot(self.root), before)

    # With no desktop or programs folder, the uninstaller removes nothing in
    # its own folder under the names of the shortcuts.
    def test_missing_special_folders_at_uninstall(self):
        self.lay_out_installation()
        look_alikes = [inst.DESKTOP_LINKS[0], inst.DESKTOP_LINKS[1],
                       os.path.join(inst.PRODUCT, "卸载.lnk"), os.path.join(inst.PRODUCT, "keep.txt")]
        os.makedirs(os.path.join(self.root, inst.PRODUCT))
        for rel in look_alikes:
            with open(os.path.join(self.root, rel), "w") as f:
                f.write("not a shortcut")
        for folder in [inst.DESKTOP, inst.PROGRAMS]:
            os.rename(folder, folder + ".away")
            self.addCleanup(os.rename, folder + ".away", folder)
        self.run_uninstaller()
        for rel in look_alikes:
            self.assertTrue(os.path.exists(os.path.join(self.root, rel)), rel)
        self.assertFalse(os.path.exists(os.path.join(self.root, "Trade")))
        self.assertIsNone(inst.registry_value())
        self.assert_marker_untouched()


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "uninstaller", "payload", "driver")
