"""Whole archives through ExtractArchive under Wine, judged from outside:
the demo payload and the payload-shaped archive against Info-ZIP unzip, a
seeded mutation run, and extraction onto a full drive and a read-only
medium.

Usage: test_extract_archives.py EXTRACT_CLI_EXE DEMO_PAYLOAD_ZIP
"""
import codecs
import hashlib
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import sandbox  # noqa: E402
import ziplib  # noqa: E402
from sandbox import SANDBOX, WINE_EXEC, winpath  # noqa: E402
from ziplib import Entry  # noqa: E402

DRIVE_D = os.path.join(SANDBOX, "drive-d")
CLI = None
DEMO_PAYLOAD = None


def run_cli(*args, timeout=600):
    done = subprocess.run([WINE_EXEC, CLI, *args], capture_output=True, timeout=timeout)
    return done.returncode, done.stdout.decode("utf-8", "replace")


def extract(archive_winpath, dest_winpath, *threads):
    code, out = run_cli(archive_winpath, dest_winpath, *threads)
    assert code == 0, out
    return int(out.strip().rpartition("result=")[2])


def make_tree(base, files, when):
    """Writes FILES ({relative path: bytes}) below BASE, every file and
    folder dated WHEN (seconds)."""
    for name, data in files.items():
        path = os.path.join(base, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for folder, dirs, names in os.walk(base):
        for n in dirs + names:
            os.utime(os.path.join(folder, n), (when, when))


def tree(folder):
    """{relative path: (size, sha256, mtime seconds)} for files, None for folders."""
    found = {}
    for base, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(base, d), folder)] = None
        for f in files:
            p = os.path.join(base, f)
            with open(p, "rb") as fh:
                digest = hashlib.sha256(fh.read()).hexdigest()
            st = os.stat(p)
            found[os.path.relpath(p, folder)] = (st.st_size, digest, int(st.st_mtime))
    return found


class AgreesWithUnzip(unittest.TestCase):
    """Info-ZIP unzip, told that DOS times are UTC, is the referee."""

    def compare(self, archive):
        work = tempfile.mkdtemp(dir=DRIVE_D, prefix="cmp-")
        try:
            reference = os.path.join(work, "unzip")
            subprocess.run(["unzip", "-o", "-q", archive, "-d", reference], check=True,
                           env=dict(os.environ, TZ="UTC"))
            ours = os.path.join(work, "ours")
            self.assertEqual(extract(winpath(archive), winpath(ours)), 1)
            expected, actual = tree(reference), tree(ours)
            self.assertEqual(sorted(actual), sorted(expected))
            for path, facts in expected.items():
                self.assertEqual(actual[path], facts, path)
        finally:
            shutil.rmtree(work)

    def test_demo_payload(self):
        self.compare(DEMO_PAYLOAD)

    def test_payload_shaped_archive(self):
        with tempfile.TemporaryDirectory() as tmp:
            archive = os.path.join(tmp, "bench.zip")
            subprocess.run([sys.executable, os.path.join(ROOT, "tools", "make_bench_archive.py"),
                            "--out", archive], check=True, capture_output=True)
            self.compare(archive)


def real_archive(tmp):
    """A small archive made by Info-ZIP zip (UT and Unix extra fields,
    stored and deflated entries); ziplib's writer when zip is missing."""
    rng = random.Random(7)
    files = {
        "QX/ICONFIG.ini": b"[ICONFIG]\r\nORDER=1\r\nBASEPATH=D:\\\r\n" * 20,
        "QX/iorbqarn.exe": b"MZ" + bytes(rng.randrange(4) for _ in range(3000)),
        "QX/USERS/alert.WAV": bytes(rng.randrange(256) for _ in range(1500)),
        "Trade/readme.txt": b"quote order trade price volume\r\n" * 60,
        "Trade/logs/empty.log": b"",
        "Trade/data/table.bin": bytes(range(256)) * 12,
    }
    src = os.path.join(tmp, "src")
    make_tree(src, files, 1714990830)
    out = os.path.join(tmp, "real.zip")
    if shutil.which("zip"):
        # Folders come before their files, as the extraction needs.
        subprocess.run(["zip", "-q", "-r", out, "QX", "Trade"], cwd=src, check=True,
                       env=dict(os.environ, TZ="UTC"))
    else:
        with open(out, "wb") as f:
            f.write(ziplib.build_zip([Entry(n, d) for n, d in sorted(files.items())]))
    with open(out, "rb") as f:
        return f.read()


def named_archive():
    """Chinese, Japanese and accented names as a UTF-8 writer flags them,
    and one code page 936 name without the flag."""
    flagged = lambda name, data=None: Entry(name.encode("utf-8"), data if data is not None else b"",
                                            flags=0x800)
    return ziplib.build_zip([
        flagged("客户端/"), flagged("客户端/行情.dat", bytes(range(256)) * 8),
        flagged("客户端/交易.TXT", "交易记录\r\n".encode("utf-8") * 20), flagged("データ/"),
        flagged("データ/ファイル.txt", b"data" * 50), Entry("QX/"),
        Entry("QX/\u8bbe\u7f6e.ini".encode("cp936"), b"[ICONFIG]\r\n"),
        flagged("QX/café.ini", b"cafe"),
    ])


# Bytes a name mutation puts in: separators, dots, reserved characters,
# lead bytes of both encodings, a byte outside code page 936.
NAME_BYTES = [0x2E, 0x2F, 0x5C, 0x3A, 0x20, 0x7C, 0x3C, 0x2A, 0xE4, 0xC3, 0xA9, 0xB5, 0x80, 0xFF]


def mutate_name(rng, b):
    """Changes one entry's name in the central directory (and sometimes in
    its local header) or its UTF-8 flag."""
    entries = ziplib.read_central_directory(bytes(b))
    e = rng.choice(entries)
    p = bytes(b).find(struct.pack("<I", ziplib.CENTRAL_SIG))
    for _ in range(e.index):
        p = bytes(b).find(struct.pack("<I", ziplib.CENTRAL_SIG), p + 4)
    name_at = p + 46
    local_name_at = e.local_offset + 30
    kind = rng.random()
    if kind < 0.3 or not e.name:
        b[p + 9] ^= 0x08  # the UTF-8 flag
        if rng.random() < 0.5:
            b[e.local_offset + 7] ^= 0x08
        return bytes(b)
    if kind < 0.5:
        # Another entry's name of the same length: a duplicate, or a case
        # collision once a letter's case is flipped.
        same = [o for o in entries if len(o.name) == len(e.name) and o is not e]
        if same:
            other = rng.choice(same).name
            if rng.random() < 0.5:
                other = other.swapcase()
            b[name_at:name_at + len(e.name)] = other
            b[local_name_at:local_name_at + len(e.name)] = other
            return bytes(b)
    at = rng.randrange(len(e.name))
    value = rng.choice(NAME_BYTES + [e.name[at] ^ 0x20])
    b[name_at + at] = value
    if rng.random() < 0.7:
        b[local_name_at + at] = value
    return bytes(b)


def mutate(rng, blob):
    b = bytearray(blob)
    kind = rng.random()
    if kind < 0.3:
        return mutate_name(rng, b)
    kind = (kind - 0.3) / 0.7
    if kind < 0.1:
        return bytes(b[:rng.randrange(len(b))])
    if kind < 0.35:
        # Aim at header fields: a local header or the central directory.
        starts = [i for i in range(len(b) - 4) if b[i:i + 2] == b"PK"]
        at = rng.choice(starts) + rng.randrange(46)
        if at < len(b):
            b[at] = rng.choice([0x00, 0xFF, 0x2E, 0x2F, 0x5C, 0x3A, rng.randrange(256)])
        return bytes(b)
    for _ in range(rng.randint(1, 4)):
        b[rng.randrange(len(b))] = rng.randrange(256)
    return bytes(b)


def find_ignoring_case(root, parts):
    path = root
    for part in parts:
        try:
            names = os.listdir(path)
        except OSError:
            return None
        match = [n for n in names if n.lower() == part.lower()]
        if not match:
            return None
        path = os.path.join(path, match[0])
    return path


def euro_sign(error):
    """Code page 936 on Windows reads the single byte 0x80 as the euro
    sign; Python's table leaves it undefined."""
    if error.object[error.start] == 0x80:
        return "\u20ac", error.start + 1
    raise error


codecs.register_error("cp936-euro", euro_sign)


def expected_tree(blob):
    """{folded relative parts: data or None for a folder}, last entry wins,
    or raises when the archive's entries cannot all be read exactly. Names
    are read as the flag says: UTF-8 (strictly) or code page 936."""
    wanted = {}
    for e in ziplib.read_central_directory(blob):
        name = (e.name.decode("utf-8") if e.flags & 0x800
                else e.name.decode("cp936", errors="cp936-euro"))
        parts = tuple(p for p in name.replace("\\", "/").split("/") if p)
        is_folder = bool(e.external_attr & 0x40000010) or name.endswith("/")
        data = None if is_folder else ziplib.read_entry_data(blob, e)
        wanted[tuple(p.lower() for p in parts)] = (parts, data)
    return wanted


class MutationRun(unittest.TestCase):
    # The soak sets VELMORA_MUTATION_CASES (5,000 or more); the suite runs
    # this bounded sample.
    CASES = int(os.environ.get("VELMORA_MUTATION_CASES", "3000"))
    BATCH = 500

    def test_mutated_copies_never_escape_and_succeed_only_when_exact(self):
        rng = random.Random(20240506)
        work = os.path.join(DRIVE_D, "mut")
        shutil.rmtree(work, ignore_errors=True)
        with tempfile.TemporaryDirectory() as tmp:
            bases = [real_archive(tmp), named_archive()]
        started = time.monotonic()
        drive_d_before = sorted(os.listdir(DRIVE_D))
        drive_c = os.path.join(SANDBOX, "prefix", "drive_c")
        drive_c_before = sorted(os.listdir(drive_c))
        problems = []
        successes = named_successes = 0
        try:
            for first in range(0, self.CASES, self.BATCH):
                shutil.rmtree(work, ignore_errors=True)
                os.makedirs(os.path.join(work, "a"))
                os.makedirs(os.path.join(work, "o"))
                blobs = {}
                lines = []
                for n in range(first, first + self.BATCH):
                    blob = mutate(rng, bases[n % 2])
                    blobs[n] = blob
                    with open(os.path.join(work, "a", "%d.zip" % n), "wb") as f:
                        f.write(blob)
                    lines.append("D:\\mut\\a\\%d.zip|D:\\mut\\o\\%d\\dest" % (n, n))
                with open(os.path.join(work, "list.txt"), "w") as f:
                    f.write("\n".join(lines) + "\n")
                code, out = run_cli("--list", "D:\\mut\\list.txt", timeout=900)
                self.assertEqual(code, 0, "the extraction program crashed:\n" + out[-2000:])
                results = {}
                for line in out.splitlines():
                    number, _, result = line.partition(" result=")
                    if result:
                        results[first + int(number) - 1] = int(result)
                self.assertEqual(sorted(results), list(range(first, first + self.BATCH)),
                                 "some archives were not reported: crash or hang")
                for n, result in results.items():
                    case_dir = os.path.join(work, "o", str(n))
                    if os.path.isdir(case_dir) and os.listdir(case_dir) not in ([], ["dest"]):
                        problems.append("case %d wrote beside its destination" % n)
                    if result not in (0, 1):
                        problems.append("case %d gave %d" % (n, result))
                    if result == 1:
                        successes += 1
                        named_successes += n % 2
                        problems.extend(self.mismatches(n, blobs[n], os.path.join(case_dir, "dest")))
                self.assertEqual(sorted(os.listdir(DRIVE_D)), sorted(set(drive_d_before) | {"mut"}))
                self.assertEqual(sorted(os.listdir(drive_c)), drive_c_before)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        self.assertEqual(problems[:20], [], "%d problems" % len(problems))
        print("mutation run: %d archives (half with non-ASCII names), %d extracted with result 1 "
              "(%d of them with non-ASCII names), %d refused with 0, 0 crashes, 0 hangs, 0 writes "
              "outside the destination, %.0f s" % (self.CASES, successes, named_successes,
                                                    self.CASES - successes,
                                                    time.monotonic() - started))

    @staticmethod
    def mismatches(n, blob, dest):
        try:
            wanted = expected_tree(blob)
        except (ziplib.ZipFormatError, UnicodeDecodeError, zlib.error, struct.error) as err:
            return ["case %d: result 1 but the archive is not exact: %s" % (n, err)]
        found = []
        # Names exactly as the archive states them: nothing more, nothing
        # else (a changed name would show here as one missing, one extra).
        expected = set()
        for parts, _ in wanted.values():
            for k in range(1, len(parts) + 1):
                expected.add("/".join(parts[:k]))
        installed = set()
        for base, dirs, files in os.walk(dest):
            for name in dirs + files:
                installed.add(os.path.relpath(os.path.join(base, name), dest).replace(os.sep, "/"))
        if installed != expected:
            found.append("case %d: names differ: %r" % (n, sorted(installed ^ expected)[:4]))
        for parts, data in wanted.values():
            path = find_ignoring_case(dest, parts)
            if path is None:
                found.append("case %d: %s missing" % (n, "/".join(parts)))
            elif data is None:
                if not os.path.isdir(path):
                    found.append("case %d: %s is no folder" % (n, "/".join(parts)))
            else:
                with open(path, "rb") as f:
                    if f.read() != data:
                        found.append("case %d: %s differs" % (n, "/".join(parts)))
        return found


class Media(unittest.TestCase):
    """A full drive and a read-only medium, each a small tmpfs mapped as a
    drive letter of the sandbox and unmounted afterwards."""

    def archive(self, tmp, entries):
        path = os.path.join(tmp, "media.zip")
        with open(path, "wb") as f:
            f.write(ziplib.build_zip(entries))
        return winpath(path)

    def test_full_drive_fails_and_keeps_the_earlier_files(self):
        mount_point = sandbox.mounted_drive(self, "x", "256k")
        rng = random.Random(3)
        # Neither fits 256 KB: one written from the archive's view, one
        # decoded into a view of its file, whose pages the full drive
        # could not hold (its space is reserved first, so the write fails
        # as a call instead of faulting a page).
        cases = [("stored", Entry("QX/big.bin", rng.randbytes(600 * 1024), method=0)),
                 ("decoded into a view", Entry("QX/big.bin", rng.randbytes(3 << 20), method=8))]
        dest = os.path.join(mount_point, "dest", "QX")
        for what, big in cases:
            with tempfile.TemporaryDirectory() as tmp:
                zip_path = self.archive(tmp, [Entry("QX/"), Entry("QX/small.txt", b"small"), big,
                                              Entry("QX/after.txt", b"after")])
                # One thread keeps what came before the full drive.
                self.assertEqual(extract(zip_path, "X:\\dest", "1"), 0, what)
                with open(os.path.join(dest, "small.txt"), "rb") as f:
                    self.assertEqual(f.read(), b"small", what)
                self.assertFalse(os.path.exists(os.path.join(dest, "after.txt")), what)
                shutil.rmtree(os.path.join(mount_point, "dest"))
                # Several threads share the drive's room: which of the files
                # written side by side found it full may differ, but the run
                # fails and nothing after the failed entry stays.
                self.assertEqual(extract(zip_path, "X:\\dest"), 0, what)
                self.assertFalse(os.path.exists(os.path.join(dest, "after.txt")), what)
                shutil.rmtree(os.path.join(mount_point, "dest"))

    def test_read_only_medium_fails_without_changing_it(self):
        mount_point = sandbox.mounted_drive(self, "y", "256k")
        os.makedirs(os.path.join(mount_point, "dest", "QX"))
        with open(os.path.join(mount_point, "dest", "QX", "old.txt"), "wb") as f:
            f.write(b"old")
        subprocess.run(["mount", "-o", "remount,ro", mount_point], check=True)
        before = tree(mount_point)
        with tempfile.TemporaryDirectory() as tmp:
            zip_path = self.archive(tmp, [Entry("QX/"), Entry("QX/old.txt", b"new")])
            self.assertEqual(extract(zip_path, "Y:\\dest"), 0, "existing destination")
            self.assertEqual(extract(zip_path, "Y:\\fresh"), 0, "destination to create")
        self.assertEqual(tree(mount_point), before)


if __name__ == "__main__":
    CLI, DEMO_PAYLOAD = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
