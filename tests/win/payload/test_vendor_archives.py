"""Vendor archives as real tools pack them, through the build's payload
check and the installer's extraction under Wine, against what bsdtar
extracts on Linux; and the code page conversions of both sides compared
whole. One Wine start for the table, one for the conversions.

Usage: test_vendor_archives.py EXTRACT_CLI_EXE PAYLOAD_CHECK
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
import ziplib  # noqa: E402
from sandbox import SANDBOX, WINE_EXEC  # noqa: E402
from test_extract_archives import make_tree, tree  # noqa: E402

DRIVE_D = os.path.join(SANDBOX, "drive-d")
CLI = None
CHECK = None

# Chinese, Japanese and accented names in nested folders, with a stored
# (empty) and deflated files. Times are whole even seconds, so that every
# writer's DOS, extended and NTFS times say the same.
FILES = {
    "客户端/行情/行情数据.dat": bytes(range(256)) * 40,
    "客户端/行情/空.txt": b"",
    "客户端/交易.exe": b"MZ" + bytes(3000),
    "データ/ファイル.txt": "日本語のテキスト\r\n".encode("utf-8") * 30,
    "QX/café.ini": b"[ICONFIG]\r\nORDER=1\r\n",
    "QX/USERS/alert.WAV": b"RIFF" + bytes(range(200)),
}
WHEN = 1714990830  # 2024-05-06 10:20:30 UTC
UTC = dict(os.environ, TZ="UTC", LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
C_LOCALE = dict(os.environ, TZ="UTC", LANG="C", LC_ALL="C")
TOPS = ["QX", "客户端", "データ"]


def folders_then_files(src):
    """Relative names in walk order, folders with "/" before their files."""
    names = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(folder, src)
        if rel != ".":
            names.append(rel + "/")
        names += [os.path.join(rel, f) if rel != "." else f for f in sorted(files)]
    return names


def python_zip(src, out, stream=False, zip64=False):
    def write(z):
        for name in folders_then_files(src):
            info = zipfile.ZipInfo.from_file(os.path.join(src, name), name)
            if name.endswith("/"):
                z.writestr(info, b"")
                continue
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(os.path.join(src, name), "rb") as f, z.open(info, "w", force_zip64=zip64) as w:
                w.write(f.read())
    if stream:
        # A pipe cannot seek: the writer puts sizes in data descriptors.
        with open(out, "wb") as sink:
            reader = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=sink)
            with zipfile.ZipFile(reader.stdin, "w") as z:
                write(z)
            reader.stdin.close()
            reader.wait()
    else:
        with zipfile.ZipFile(out, "w") as z:
            write(z)


def hand_written(src, out, flags):
    """The tree with UTF-8 names, every entry's flags FLAGS: bit 11 set is
    what a UTF-8 writer states, unset is what Info-ZIP zip writes on a
    machine without the en_US.UTF-8 locale. Written here, so the case does
    not depend on the machine's locales."""
    entries = []
    for name in folders_then_files(src):
        data = b""
        if not name.endswith("/"):
            with open(os.path.join(src, name), "rb") as f:
                data = f.read()
        entries.append(ziplib.Entry(name.encode("utf-8"), data, flags=flags))
    with open(out, "wb") as f:
        f.write(ziplib.build_zip(entries))


def unflagged_non_ascii_names(archive):
    with zipfile.ZipFile(archive) as z:
        return [i.filename for i in z.infolist()
                if not i.filename.isascii() and not i.flag_bits & 0x800]


def as_zip_wrote_it(archive):
    """Info-ZIP zip 3.0 sets the UTF-8 flag only where the machine has the
    en_US.UTF-8 locale, whatever LANG says: flagged names install as they
    are, unflagged ones make the check ask how they are encoded."""
    return "--name-encoding" if unflagged_non_ascii_names(archive) else None


# label, how the archive is made, options of the check, expected refusal words (None:
# accepted; a function: decided from the archive the tool wrote)
TABLE = [
    ("7z", lambda s, o: subprocess.run(["7z", "a", "-tzip", o] + TOPS, cwd=s, env=UTC, check=True,
                                       capture_output=True), [], None),
    ("Info-ZIP zip, UTF-8 locale", lambda s, o: subprocess.run(["zip", "-qr", o] + TOPS, cwd=s,
                                                               env=UTC, check=True), [],
     as_zip_wrote_it),
    ("Info-ZIP zip, UTF-8 locale, UTF-8 stated", lambda s, o: subprocess.run(
        ["zip", "-qr", o] + TOPS, cwd=s, env=UTC, check=True), ["--name-encoding", "utf-8"], None),
    ("Info-ZIP zip, C locale, UTF-8 stated", lambda s, o: subprocess.run(
        ["zip", "-qr", o] + TOPS, cwd=s, env=C_LOCALE, check=True),
     ["--name-encoding", "utf-8"], None),
    ("UTF-8 names, unflagged", lambda s, o: hand_written(s, o, 0), [], "--name-encoding"),
    ("UTF-8 names, unflagged, UTF-8 stated", lambda s, o: hand_written(s, o, 0),
     ["--name-encoding", "utf-8"], None),
    ("UTF-8 names, flagged", lambda s, o: hand_written(s, o, 0x800), [], None),
    ("bsdtar", lambda s, o: subprocess.run(["bsdtar", "-a", "-cf", o] + TOPS, cwd=s, env=UTC,
                                           check=True), [], None),
    ("bsdtar on '.'", lambda s, o: subprocess.run(["bsdtar", "-a", "-cf", o, "."], cwd=s, env=UTC,
                                                  check=True), [], "'.'"),
    ("Python zipfile", lambda s, o: python_zip(s, o), [], None),
    ("Python zipfile, streaming", lambda s, o: python_zip(s, o, stream=True), [], None),
    ("Python zipfile, ZIP64", lambda s, o: python_zip(s, o, zip64=True), [], None),
    ("Python zipfile, streaming ZIP64", lambda s, o: python_zip(s, o, stream=True, zip64=True), [],
     None),
]
# A name Chinese Windows cannot write, packed by 7z: refused, never changed.
OUTSIDE = ("7z, a name outside code page 936", {"QX/niño.txt": b"n"}, "code page 936")


class VendorArchives(unittest.TestCase):
    def test_every_tool_installs_exactly_or_is_refused_by_the_build(self):
        work = os.path.join(DRIVE_D, "vendor")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        rows = []
        try:
            with tempfile.TemporaryDirectory() as tmp:
                src = os.path.join(tmp, "src")
                make_tree(src, FILES, WHEN)
                for n, (label, make, options, refusal) in enumerate(TABLE):
                    rows.append(self.check(work, n, label, lambda o: make(src, o), options, refusal))
                odd = os.path.join(tmp, "odd")
                make_tree(odd, OUTSIDE[1], WHEN)
                rows.append(self.check(work, len(TABLE), OUTSIDE[0], lambda o: subprocess.run(
                    ["7z", "a", "-tzip", o, "QX"], cwd=odd, env=UTC, check=True,
                    capture_output=True), [], OUTSIDE[2]))
            accepted = [r for r in rows if r["copy"]]
            listing = os.path.join(work, "list.txt")
            with open(listing, "w") as f:
                for r in accepted:
                    f.write("D:\\vendor\\%d.zip|D:\\vendor\\%d\\dest\n" % (r["n"], r["n"]))
            done = subprocess.run([WINE_EXEC, CLI, "--list", "D:\\vendor\\list.txt"],
                                  capture_output=True, timeout=600)
            results = dict(line.split(" result=") for line in
                           done.stdout.decode().splitlines() if " result=" in line)
            for i, r in enumerate(accepted, start=1):
                with self.subTest(r["label"]):
                    self.assertEqual(results.get(str(i)), "1")
                    reference = os.path.join(work, str(r["n"]), "bsdtar")
                    os.makedirs(reference)
                    subprocess.run(["bsdtar", "-xf", r["copy"], "-C", reference], env=UTC,
                                   check=True)
                    installed = tree(os.path.join(work, str(r["n"]), "dest"))
                    self.assertEqual(installed, tree(reference))
                    self.assertEqual(sorted(p for p, facts in installed.items() if facts),
                                     sorted(n.replace("/", os.sep) for n in FILES))
            print("\n%-45s %s" % ("archive", "result"))
            for r in rows:
                print("%-45s %s" % (r["label"], r["verdict"]))
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def check(self, work, n, label, make, options, refusal):
        archive = os.path.join(work, "%d-packed.zip" % n)
        make(archive)
        if callable(refusal):
            refusal = refusal(archive)
            label += " (names flagged)" if refusal is None else " (names unflagged)"
        copy = os.path.join(work, "%d.zip" % n)
        done = subprocess.run([CHECK, *options, "--out", copy, archive], capture_output=True)
        err = done.stderr.decode("utf-8", "replace").strip()
        with self.subTest(label):
            if refusal is None:
                self.assertEqual(done.returncode, 0, err)
            else:
                self.assertEqual(done.returncode, 1, "accepted")
                self.assertIn(refusal, err)
        accepted = done.returncode == 0
        return {"n": n, "label": label, "copy": copy if accepted and refusal is None else None,
                "verdict": "installed, compared" if accepted else "refused: " + err[:60]}


class CodePage(unittest.TestCase):
    def test_build_and_installer_convert_every_character_alike(self):
        windows = subprocess.run([WINE_EXEC, CLI, "--code-page-table"], capture_output=True,
                                 timeout=120).stdout.decode().replace("\r", "").splitlines()
        build = subprocess.run([CHECK, "--code-page-table"], capture_output=True,
                               check=True).stdout.decode().splitlines()
        self.assertGreater(len(build), 40000)
        only_windows = sorted(set(windows) - set(build))
        only_build = sorted(set(build) - set(windows))
        self.assertEqual((only_windows[:10], only_build[:10]), ([], []))


if __name__ == "__main__":
    CLI, CHECK = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
