"""Which drive the installer window offers, over drive configurations,
start folders and install-state values, read from the real window; and
an install from a removable drive with nothing selected lands on that
drive."""
import argparse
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


def retype_drive_d(kind):
    """Makes D: removable ("floppy") or, with None, fixed again; Wine reads
    drive types when its server starts."""
    if kind:
        inst.wine("reg", "add", "HKLM\\Software\\Wine\\Drives", "/v", "d:", "/d", kind, "/f")
    else:
        inst.wine("reg", "delete", "HKLM\\Software\\Wine\\Drives", "/v", "d:", "/f")
    sandbox.restart_wineserver()


class Location(unittest.TestCase):
    def setUp(self):
        inst.reset()
        self.driver = sandbox.Driver(ARGS.driver)

    def start_from(self, letter):
        folder = os.path.join(inst.DRIVE[letter], "setup-from")
        os.makedirs(folder, exist_ok=True)
        self.addCleanup(shutil.rmtree, folder, True)
        exe = os.path.join(folder, "VelmoraSetup.exe")
        shutil.copy(ARGS.installer, exe)
        process = sandbox.start(exe)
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

    def test_only_c_fixed(self):
        retype_drive_d("floppy")
        self.addCleanup(retype_drive_d, None)
        process = self.start_from("C")
        self.assertEqual(self.drive_box(), (1, "C"))
        self.close(process)

        # From a removable drive nothing is selected, and the install goes to
        # the drive the installer runs from.
        process = self.start_from("E")
        self.assertEqual(self.drive_box(), (1, "none"))
        self.assertEqual(self.driver.run("press", TITLE, test_install.LABEL_X,
                                         test_install.LABEL_Y)[0], 0)
        code, fields = self.driver.fields("answer-box", test_install.BOX_TITLE, 1, 120000)
        self.assertEqual(code, 0)
        self.assertEqual(dict(fields)["text"], test_install.SUCCEEDED)
        self.assertEqual(sandbox.finish(process), 0)
        self.assertTrue(os.path.isdir(os.path.join(inst.install_root("E"), "QX")))
        self.assertEqual(inst.registry_value(), ("REG_SZ", "E"))


if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--installer", required=True)
    ap.add_argument("--driver", required=True)
    ARGS, rest = ap.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
