"""Reproducible programs: the two shipped programs, built a second time from
a clean copy of the same sources in another folder (another path, another
build folder, another moment), are byte for byte the ones of the build
under test, and neither carries a path of the machine that built it.

  test_reproducible_build.py --source DIR --work DIR --program EXE ...
                             [--cmake-arg=-DNAME=VALUE ...]

The copy holds the files git tracks plus the untracked ones it does not
ignore, so uncommitted edits are part of both builds. The copy and its
build (a few MB) stay for a look until the next run replaces them.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import unittest

ARGS = None


def source_files(source):
    """Relative paths of the tree's files as a clean clone would have them
    (plus untracked, unignored ones); without git, every file outside the
    build folder."""
    try:
        out = subprocess.run(
            ["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
            check=True, capture_output=True).stdout
        return [p for p in out.decode().split("\0") if p]
    except (OSError, subprocess.CalledProcessError):
        found = []
        for folder, dirs, files in os.walk(source):
            rel = os.path.relpath(folder, source)
            if rel == ".":
                dirs[:] = [d for d in dirs if d not in ("build", ".git")]
            found += [os.path.normpath(os.path.join(rel, f)) for f in files]
        return found


def copy_tree(source, target):
    for rel in source_files(source):
        src = os.path.join(source, rel)
        if not os.path.lexists(src):  # deleted in the working tree
            continue
        dst = os.path.join(target, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copy2(src, dst, follow_symlinks=False)


def section_of(image, offset):
    """The PE section (or "headers") that holds a file offset."""
    try:
        pe = struct.unpack_from("<I", image, 0x3C)[0]
        count = struct.unpack_from("<H", image, pe + 6)[0]
        optional = struct.unpack_from("<H", image, pe + 20)[0]
        table = pe + 24 + optional
        if offset < table + 40 * count:
            return "headers"
        for i in range(count):
            name, _, _, raw_size, raw_pointer = struct.unpack_from("<8sIIII", image, table + 40 * i)
            if raw_pointer <= offset < raw_pointer + raw_size:
                return name.rstrip(b"\0").decode(errors="replace")
    except struct.error:
        pass
    return "?"


def difference(first, second):
    """A short description of where two images differ, or None."""
    if first == second:
        return None
    common = min(len(first), len(second))
    diffs = [i for i in range(common) if first[i] != second[i]]
    text = "sizes %d and %d, %d differing bytes" % (len(first), len(second), len(diffs))
    if diffs:
        text += ", the first at offset 0x%x in %s" % (diffs[0], section_of(first, diffs[0]))
    return text


class ReproducibleBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.copy = os.path.join(ARGS.work, "elsewhere", "a-second-clean-copy")
        shutil.rmtree(os.path.join(ARGS.work, "elsewhere"), ignore_errors=True)
        copy_tree(ARGS.source, cls.copy)
        build = os.path.join(cls.copy, "build", "windows")
        subprocess.run(["cmake", "--preset", "windows", *ARGS.cmake_arg],
                       cwd=cls.copy, check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build, "--target", "VelmoraSetup", "qarnUninstall"],
                       cwd=cls.copy, check=True, stdout=subprocess.DEVNULL)
        cls.second = os.path.join(cls.copy, "build", "dist")

    def test_second_build_is_byte_identical(self):
        for program in ARGS.program:
            with self.subTest(program=os.path.basename(program)):
                with open(program, "rb") as f:
                    first = f.read()
                with open(os.path.join(self.second, os.path.basename(program)), "rb") as f:
                    second = f.read()
                self.assertIsNone(difference(first, second))

    def test_images_name_no_folder_of_the_build(self):
        folders = {ARGS.source, ARGS.work, self.copy, *ARGS.forbid}
        for program in ARGS.program:
            with open(program, "rb") as f:
                image = f.read()
            for folder in sorted(folders):
                with self.subTest(program=os.path.basename(program), folder=folder):
                    self.assertNotIn(folder.encode(), image)


def main():
    global ARGS
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--program", action="append", required=True)
    ap.add_argument("--cmake-arg", action="append", default=[])
    ap.add_argument("--forbid", action="append", default=[],
                    help="a further folder that no image may name")
    ARGS, rest = ap.parse_known_args()
    ARGS.source = os.path.realpath(ARGS.source)
    ARGS.work = os.path.realpath(ARGS.work)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
