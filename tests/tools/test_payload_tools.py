"""The build's payload tools: the demo archive has the properties the
installer relies on and is reproducible, and the payload check refuses
every archive that would not install exactly as packed, naming the entry
and saying what to do.

Usage: test_payload_tools.py PAYLOAD_CHECK"""
import io
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import ziplib  # noqa: E402
from ziplib import Entry  # noqa: E402


CHECK = None  # the payload_check program, from the command line


def run_check(blob, *options):
    """(exit code, stderr, the checked copy or None) for the archive bytes."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "in.zip")
        out = os.path.join(tmp, "out.zip")
        with open(path, "wb") as f:
            f.write(blob)
        done = subprocess.run([CHECK, *options, "--out", out, path], capture_output=True)
        copy = None
        if os.path.exists(out):
            with open(out, "rb") as f:
                copy = f.read()
        return done.returncode, done.stderr.decode("utf-8", "replace"), copy


def refusal(entries, mutate=None, *options):
    """The refusal line for the archive, or None when it is accepted."""
    blob = ziplib.build_zip(entries)
    if mutate:
        blob = bytes(mutate(bytearray(blob)))
    code, err, copy = run_check(blob, *options)
    if code == 0:
        assert copy == blob or options, "an accepted archive is embedded unchanged"
        return None
    assert code == 1 and copy is None, (code, err)
    return err.strip()


def set_central_field(offset_in_record, fmt, value, index=0):
    """Patches a field of central-directory record `index` (and, for the
    flag and method words, the local header too)."""
    def mutate(blob):
        entries = ziplib.read_central_directory(bytes(blob))
        p = blob.find(struct.pack("<I", ziplib.CENTRAL_SIG))
        for _ in range(index):
            p = blob.find(struct.pack("<I", ziplib.CENTRAL_SIG), p + 4)
        struct.pack_into(fmt, blob, p + offset_in_record, value)
        local_offset = {8: 6, 10: 8, 16: 14}.get(offset_in_record)
        if local_offset is not None:
            struct.pack_into(fmt, blob, entries[index].local_offset + local_offset, value)
        return blob
    return mutate


def utf8(name):
    return name.encode("utf-8")


def gbk(name):
    return name.encode("cp936")


UTF8_FLAG = 0x800


class CheckPayload(unittest.TestCase):
    def test_refuses_every_archive_that_would_not_install_exactly(self):
        D = Entry
        F = lambda name, data=b"x", **kw: Entry(name, data, **kw)
        qx = D("QX/")
        # Installed under "X:\Velmora商城\" (14 bytes), written 15 bytes
        # deeper: a folder path of 233 bytes with its "\", a file path of 245.
        long_folder = "QX/" + "f" * 214 + "/"
        cases = [
            # label, entries, mutation, entry named, words of the reason
            ("encrypted", [qx, F("QX/a.txt")], set_central_field(8, "<H", 1, 1), "QX/a.txt", "password"),
            ("multi-part", [qx], set_central_field(34, "<H", 1, 0), "QX/", "one file"),
            ("multi-part end record", [qx], lambda b: b[:-18] + b"\x01" + b[-17:], "(archive)", "one file"),
            ("method", [qx, F("QX/a.txt")], set_central_field(10, "<H", 12, 1), "QX/a.txt", "deflate"),
            ("absolute", [F("/etc/x")], None, "/etc/x", "absolute"),
            ("backslash root", [F("\\x")], None, "\\x", "absolute"),
            ("drive", [F("C:/x")], None, "C:/x", "':'"),
            ("unc", [F("//server/share/x")], None, "//server/share/x", "absolute"),
            ("dotdot", [qx, F("QX/../../x")], None, "QX/../../x", "'..'"),
            ("dot", [qx, F("QX/./x")], None, "QX/./x", "'.'"),
            ("three dots", [qx, F("QX/...")], None, "QX/...", "only dots"),
            ("star", [qx, F("QX/*")], None, "QX/*", "'*'"),
            ("question mark", [qx, F("QX/?")], None, "QX/?", "'?'"),
            ("stream", [qx, F("QX/a.txt:hidden")], None, "QX/a.txt:hidden", "':'"),
            ("device", [qx, F("QX/con.txt")], None, "QX/con.txt", "device"),
            ("device before a space", [qx, F("QX/CON .txt")], None, "QX/CON .txt", "device"),
            ("control", [qx, F(b"QX/a\x01")], None, "QX/a\\x01", "control"),
            ("trailing dot", [qx, F("QX/a.txt.")], None, "QX/a.txt.", "ends with a dot"),
            ("trailing space", [D("QX /")], None, "QX /", "space"),
            ("reserved character", [qx, F("QX/a<b>.txt")], None, "QX/a<b>.txt", "refuses"),
            ("pipe", [qx, F("QX/a|b")], None, "QX/a|b", "refuses"),
            ("no folder entry", [F("QX/a.txt")], None, "QX/a.txt", "no earlier folder entry"),
            ("case collision", [qx, F("QX/a.txt"), F("QX/A.TXT")], None, "QX/A.TXT", "only in case"),
            ("folder by case", [qx, D("qx/")], None, "qx/", "only in case"),
            ("file and folder", [qx, F("QX/a"), D("QX/a/")], None, "QX/a/", "same name"),
            ("twice", [qx, F("QX/a"), F("QX/a")], None, "QX/a", "twice"),
            ("folder with data", [qx, F("QX/d", b"data", external_attr=0x10)], None, "QX/d", "carries data"),
            ("folder path too long", [qx, D(long_folder)], None, long_folder, "longer than 232 bytes"),
            ("file path too long", [qx, F("QX/" + "n" * 227)], None, "QX/" + "n" * 227, "longer than 244 bytes"),
            ("outside code page", [D(utf8("Ñ/"), flags=UTF8_FLAG)], None, "Ñ/", "code page 936"),
            ("decomposed accent", [D(utf8("cafe\u0301/"), flags=UTF8_FLAG)], None, "cafe\u0301/", "decomposed"),
            ("flagged but not UTF-8", [D(gbk("中文/"), flags=UTF8_FLAG)], None, "\\xD6\\xD0\\xCE\\xC4/", "not valid UTF-8"),
            ("not code page text", [D(b"\xa1\x40/")], None, "\\xA1@/", "not valid code page 936"),
            ("two readings", [D(utf8("café/"))], None, "caf\\xC3\\xA9/",
             "as code page 936 \"caf茅/\", as UTF-8 \"café/\""),
            ("UTF-8 only, no flag", [D(utf8("客户端/"))], None, "\\xE5\\xAE\\xA2\\xE6\\x88\\xB7\\xE7\\xAB\\xAF/",
             "as code page 936 (not valid code page 936), as UTF-8 \"客户端/\""),
            ("bad CRC", [qx, F("QX/a.txt")], set_central_field(16, "<I", 1, 1), "QX/a.txt", "CRC-32"),
            ("local name differs", [qx, F("QX/a.txt")], lambda b: b.replace(b"QX/a.txt", b"QX/b.txt", 1), "QX/a.txt", "local header"),
            ("bytes after the archive", [qx], lambda b: b + b"trailer", "(archive)", "appended"),
            ("bytes before the archive", [qx], lambda b: b"MZ" + bytes(60) + b, "(archive)", "self-extractor"),
        ]
        for label, entries, mutate, name, words in cases:
            with self.subTest(label):
                found = refusal(entries, mutate)
                self.assertIsNotNone(found, "accepted")
                self.assertTrue(found.startswith("payload refused: entry %s: " % name), found)
                self.assertIn(words, found)

    def test_accepts_what_installs_exactly(self):
        cases = [
            ("unusual but legal names", [Entry("QX/"), Entry("QX/a..b.txt", b"x"), Entry("QX/.hidden", b"y", 0),
                                         Entry("QX/CONFIG/"), Entry("QX/CONFIG/console.ini", b"z"),
                                         Entry("QX/ leading space.txt", b"s")]),
            ("folder entry without attributes", [Entry("QX/", external_attr=0), Entry("QX/a", b"a")]),
            ("UTF-8 flag", [Entry(utf8("客户端/"), flags=UTF8_FLAG),
                            Entry(utf8("客户端/データ.txt"), b"d", flags=UTF8_FLAG),
                            Entry(utf8("客户端/café.ini"), b"c", flags=UTF8_FLAG)]),
            ("code page 936 without flag", [Entry(gbk("客户端/")), Entry(gbk("客户端/行情.txt"), b"q")]),
            ("same folder twice", [Entry("QX/"), Entry("QX/")]),
        ]
        for label, entries in cases:
            with self.subTest(label):
                self.assertIsNone(refusal(entries))

    def test_an_end_record_count_that_overflowed_is_refused(self):
        # 65,536 entries without ZIP64 records: the 16-bit count reads 0.
        entries = [Entry("QX/")] * 65536
        found = refusal(entries)
        self.assertIsNotNone(found)
        self.assertIn("central directory holds 65536", found)

    def test_stated_name_encoding_decides_names_that_read_two_ways(self):
        entries = [Entry(utf8("café/")), Entry(utf8("café/données.txt"), b"q"), Entry("QX/")]
        blob = ziplib.build_zip(entries)
        code, err, _ = run_check(blob, "--name-encoding", "cp936")
        self.assertEqual(code, 0, err)
        code, err, copy = run_check(blob, "--name-encoding", "utf-8")
        self.assertEqual(code, 0, err)
        marked = ziplib.read_central_directory(copy)
        self.assertEqual([e.flags for e in marked], [UTF8_FLAG, UTF8_FLAG, 0])
        self.assertEqual([struct.unpack_from("<H", copy, e.local_offset + 6)[0] for e in marked],
                         [UTF8_FLAG, UTF8_FLAG, 0])
        with zipfile.ZipFile(io.BytesIO(copy)) as z:
            self.assertEqual(z.namelist(), ["café/", "café/données.txt", "QX/"])
            self.assertEqual(z.read("café/données.txt"), b"q")
        # Code page 936 names are not UTF-8: stating UTF-8 for them is refused.
        code, err, _ = run_check(ziplib.build_zip([Entry(gbk("客户端/"))]), "--name-encoding", "utf-8")
        self.assertEqual(code, 1)
        self.assertIn("not valid UTF-8", err)

    def test_command_line_names_the_entry_and_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "bad.zip")
            with open(path, "wb") as f:
                f.write(ziplib.build_zip([Entry("QX/"), Entry("QX/../evil.exe", b"MZ")]))
            done = subprocess.run([CHECK, path], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("QX/../evil.exe", done.stderr)
            self.assertEqual(subprocess.run([CHECK, "--name-encoding", "latin1", path]).returncode, 2)

    def test_an_archive_above_the_installers_limit_is_refused_by_its_size(self):
        # Sparse files: the size is what is judged, before any byte is read.
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "huge.zip")
            with open(path, "wb") as f:
                f.truncate(4 << 30)
            done = subprocess.run([CHECK, path], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            found = re.search(r"above the limit of (\d+) bytes", done.stderr)
            self.assertIsNotNone(found, done.stderr)
            limit = int(found.group(1))
            self.assertLess(limit, 2 << 30, "a 32-bit installer cannot carry 2 GB")
            # Just above the limit is refused as well, by its size alone. (A
            # file at the limit would be read whole: too slow for a test.)
            with open(path, "wb") as f:
                f.truncate(limit + 1)
            done = subprocess.run([CHECK, path], capture_output=True, text=True)
            self.assertEqual(done.returncode, 1)
            self.assertIn("above the limit of %d bytes" % limit, done.stderr)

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
        self.assertEqual(run_check(self.blob)[0], 0)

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
    CHECK = sys.argv.pop(1)
    unittest.main(verbosity=2)
