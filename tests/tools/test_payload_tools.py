"""The build's payload tools: the demo archive has the properties the
installer relies on and is reproducible, and the payload check refuses
every archive the installer could not unpack safely, naming the entry."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import check_payload  # noqa: E402
import ziplib  # noqa: E402
from ziplib import Entry  # noqa: E402


def refusal(entries, mutate=None):
    blob = ziplib.build_zip(entries)
    if mutate:
        blob = mutate(bytearray(blob))
    found = list(check_payload.problems(bytes(blob)))
    return found[0] if found else None


def set_central_field(offset_in_record, fmt, value, index=0):
    """Patches a field of central-directory record `index` (and, for the
    flag and method words, the local header too)."""
    def mutate(blob):
        entries = ziplib.read_central_directory(bytes(blob))
        p = blob.find(struct.pack("<I", ziplib.CENTRAL_SIG))
        for _ in range(index):
            p = blob.find(struct.pack("<I", ziplib.CENTRAL_SIG), p + 4)
        struct.pack_into(fmt, blob, p + offset_in_record, value)
        local_offset = {8: 6, 10: 8}.get(offset_in_record)
        if local_offset is not None:
            struct.pack_into(fmt, blob, entries[index].local_offset + local_offset, value)
        return blob
    return mutate


class CheckPayload(unittest.TestCase):
    def test_refuses_unsafe_archives_naming_the_entry(self):
        ok_dir = Entry("QX/")
        cases = [
            ("encrypted", [ok_dir, Entry("QX/a.txt", b"x")], set_central_field(8, "<H", 1, 1), "QX/a.txt"),
            ("multi-part", [ok_dir], set_central_field(34, "<H", 1, 0), "QX/"),
            ("method", [ok_dir, Entry("QX/a.txt", b"x")], set_central_field(10, "<H", 12, 1), "QX/a.txt"),
            ("absolute", [Entry("/etc/x", b"x")], None, "/etc/x"),
            ("backslash root", [Entry("\\x", b"x")], None, "\\x"),
            ("drive", [Entry("C:/x", b"x")], None, "C:/x"),
            ("unc", [Entry("//server/share/x", b"x")], None, "//server/share/x"),
            ("dotdot", [ok_dir, Entry("QX/../../x", b"x")], None, "QX/../../x"),
            ("stream", [ok_dir, Entry("QX/a.txt:hidden", b"x")], None, "QX/a.txt:hidden"),
            ("device", [ok_dir, Entry("QX/con.txt", b"x")], None, "QX/con.txt"),
            ("control", [ok_dir, Entry(b"QX/a\x01", b"x")], None, "QX/a\x01"),
            ("no folder entry", [Entry("QX/a.txt", b"x")], None, "QX/a.txt"),
        ]
        for label, entries, mutate, name in cases:
            with self.subTest(label):
                found = refusal(entries, mutate)
                self.assertIsNotNone(found, "accepted")
                self.assertEqual(found[0], name)

    def test_multi_part_end_record_is_refused(self):
        def mutate(blob):
            struct.pack_into("<H", blob, len(blob) - 22 + 4, 1)  # number of this disk
            return blob
        self.assertIsNotNone(refusal([Entry("QX/")], mutate))

    def test_accepts_legal_names(self):
        entries = [Entry("QX/"), Entry("QX/a..b.txt", b"x"), Entry("QX/.hidden", b"y", 0),
                   Entry("QX/CONFIG/"), Entry("QX/CONFIG/console.ini", b"z")]
        self.assertIsNone(refusal(entries))

    def test_command_line_names_the_entry_and_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "bad.zip")
            with open(path, "wb") as f:
                f.write(ziplib.build_zip([Entry("QX/"), Entry("QX/../evil.exe", b"MZ")]))
            done = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "check_payload.py"), path],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("QX/../evil.exe", done.stderr)


class DemoPayload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        client = os.path.join(cls.tmp.name, "client.exe")
        with open(client, "wb") as f:
            f.write(b"MZ" + bytes(510))
        cls.paths = []
        for n in range(2):
            out = os.path.join(cls.tmp.name, "demo%d.zip" % n)
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_demo_payload.py"),
                            "--client", client, "--source-dir", ROOT, "--out", out], check=True)
            cls.paths.append(out)
        with open(cls.paths[0], "rb") as f:
            cls.blob = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_two_builds_give_identical_bytes(self):
        with open(self.paths[1], "rb") as f:
            self.assertEqual(self.blob, f.read())

    def test_entries_have_the_vendor_archive_properties(self):
        entries = ziplib.read_central_directory(self.blob)
        self.assertEqual(self.blob[:4], b"PK\x03\x04")
        methods = set()
        for e in entries:
            self.assertEqual(e.flags, 0)
            self.assertEqual(e.version_made, 63)  # 6.3, host 0 (MS-DOS)
            self.assertEqual(e.version_needed, 20 if e.method == 8 else 10)
            self.assertEqual(len(e.extra), 36)
            self.assertEqual(struct.unpack_from("<HH", e.extra), (0x000A, 32))
            self.assertTrue(all(0x20 < b < 0x7F for b in e.name), e.name)
            methods.add(e.method)
            if e.name.endswith(b"/"):
                self.assertEqual((e.method, e.size), (0, 0))
        self.assertEqual(methods, {0, 8})
        self.assertEqual(list(check_payload.problems(self.blob)), [])

    def test_holds_every_entry_the_installer_names(self):
        names = {e.name.decode() for e in ziplib.read_central_directory(self.blob)}
        for required in ["Trade/LiveUpdate-trade/LiveUpdate.exe", "Trade/LoginWindow.exe",
                         "Trade/TradeClient.exe", "QX/iorbqarn.exe", "QX/orb2000.ico",
                         "QX/ICONFIG.ini", "QX/USERS/alert.WAV", "Trade/en-US/", "Trade/zh-CN/",
                         "Trade/zh-TW/", "Trade/data/Sounds/", "Trade/logs/"]:
            self.assertIn(required, names)
        for folder in ["ASM", "BLOCK", "CONFIG", "DATA", "DLL", "HTM", "SERVER", "SYS", "USERS"]:
            self.assertIn("QX/%s/" % folder, names)

    def test_independent_reader_agrees(self):
        with zipfile.ZipFile(self.paths[0]) as z:
            self.assertIsNone(z.testzip())
            ini = z.read("QX/ICONFIG.ini").decode("ascii")
            wav = z.read("QX/USERS/alert.WAV")
        self.assertIn("[ICONFIG]", ini)
        self.assertRegex(ini, r"BASEPATH=[^\r]*\\\r\n")
        self.assertEqual(ini.count("["), 2)
        for key in ("ORDER=", "ALERT="):
            self.assertIn(key, ini)
        self.assertEqual(wav[:4], b"RIFF")
        self.assertEqual(wav[8:12], b"WAVE")


if __name__ == "__main__":
    unittest.main(verbosity=2)
