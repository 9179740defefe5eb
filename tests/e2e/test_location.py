"""Which drive the installer window offers, over drive configurations,
start folders and install-state values, read from the real window; an
install started from a removable drive or a network share lands on the
fixed drive, and with no fixed drive at all a press changes nothing."""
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
TITLE = sandbox.INSTALLER_TITLE


def retype_drives(kind, letters="d"):
    """Makes the drives LETTERS removable ("floppy") or, with None, as they
    were; Wine reads drive types when its server starts."""
    for letter in letters:
        if kind:
            inst.wine("reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", letter + ":", "/d",
                      kind, "/f")
        else:
            inst.wine("reg", "delete", "HKLM\\Software\\Wine\\Drives", "/v", letter + ":", "/f")
    sandbox.restart_wineserver()


def share_folder():
    """A network share \\\\velmora\\setup, as Wine maps UNC paths."""
    folder = os.path.join(sandbox.SANDBOX, "share-setup")
    unc = os.path.join(sandbox.SANDBOX, "prefix", "dosdevices", "unc", "velmora")
    os.makedirs(unc, exist_ok=True)
    link = os.path.join(unc, "setup")
    if not os.path.islink(link):
        os.symlink(folder, link)
    return folder


class Location(unittest.TestCase):
    def setUp(self):
        inst.reset()
        self.driver = sandbox.Driver(ARGS.driver)

    def start_from(self, letter):
        """Starts a copy of the installer from drive LETTER, or with "UNC"
        from a network share by its UNC path."""
        if letter == "UNC":
            folder = share_folder()
            program = "\\\\velmora\\setup\\VelmoraSetup.exe"
        else:
            folder = os.path.join(inst.DRIVE[letter], "setup-from")
        os.makedirs(folder, exist_ok=True)
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, exe)
        process = sandbox.start(program if letter == "UNC" else exe)
        self.addCleanup(sandbox.stop, process)
        self.assertEqual(self.driver.run("wait-window", TITLE, 30000)[0], 0)
        return process

    def drive_box(self):
        code, out = self.driver.run("dump", TITLE)
        self.assertEqual(code, 0)
        for line in out.splitlines():
            if "class=ComboBox" in line:
                fields = dict(t.split("=", 1) for t in line.split(" ") if "=" in t)
                return int(fields["items"]), fields["selected"]
        self.fail("no drive box")

    def close(self, process):
        self.driver.run("close", TITLE)
        self.assertEqual(sandbox.finish(process), 0)

    def test_fixed_c_and_d(self):
        cases = [
            # start drive, install-state value, expected selection
            ("D", None, "C"),                      # never installed: lowest fixed drive
            ("C", None, "C"),
            ("E", None, "C"),                      # removable start drive is not listed
            ("D", ("REG_SZ", "E"), "D"),           # recorded: initial selection kept
            ("D", ("REG_SZ", ""), "D"),            # empty value is not the marker
            ("D", ("REG_SZ", "shibai"), "C"),      # the marker itself
            ("D", ("REG_DWORD", "5"), "C"),        # not a text: as never installed
        ]
        for start, value, expected in cases:
            with self.subTest(start=start, value=value):
                inst.clear_registry()
                if value:
                    inst.set_registry_value(*value)
                process = self.start_from(start)
                items, selected = self.drive_box()
                self.assertEqual(items, 2, "only C: and D: are fixed")
                self.assertEqual(selected, expected)
                self.close(process)

    def press_and_answer(self):
        self.assertEqual(self.driver.run("press", TITLE, test_install.LABEL_X,
                                         test_install.LABEL_Y)[0], 0)
        code, fields = self.driver.fields("answer-box", test_install.BOX_TITLE, 1, 120000)
        self.assertEqual(code, 0)
        return dict(fields)["text"]

    def test_only_c_fixed(self):
        retype_drives("floppy")
        self.addCleanup(retype_drives, None)
        process = self.start_from("C")
        self.assertEqual(self.drive_box(), (1, "C"))
        self.close(process)

        # Started from a removable drive or a network share, nothing would
        # be selected: the system drive is, and the install goes there,
        # never to the drive the installer runs from.
        for start in ["E", "UNC"]:
            with self.subTest(start=start):
                inst.reset()
                process = self.start_from(start)
                self.assertEqual(self.drive_box(), (1, "C"))
                self.assertEqual(self.press_and_answer(), test_install.SUCCEEDED)
                self.assertEqual(sandbox.finish(process), 0)
                self.assertTrue(os.path.isdir(os.path.join(inst.install_root("C"), "QX")))
                self.assertEqual(inst.registry_value(), ("REG_SZ", "C"))
                self.assertFalse(os.path.exists(inst.install_root("E")))

    def test_no_fixed_drive_fails_and_changes_nothing(self):
        retype_drives("floppy", "cd")
        self.addCleanup(retype_drives, None, "cd")
        process = self.start_from("E")
        self.assertEqual(self.drive_box(), (0, "none"))
        self.assertEqual(self.press_and_answer(), test_install.FAILED)
        self.assertIsNone(process.poll(), "the installer ended after a failure")
        for letter in ["C", "D", "E"]:
            self.assertFalse(os.path.exists(inst.install_root(letter)), letter)
        self.assertIsNone(inst.registry_value())
        for name in inst.DESKTOP_LINKS:
            self.assertFalse(os.path.exists(os.path.join(inst.DESKTOP, name)))
        self.close(process)


if __name__ == "__main__":
    sandbox.run_suite(globals(), "installer", "driver")
