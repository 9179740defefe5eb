"""The build's QR re-encoding (cmake/compact_png.py): a black-and-white
picture comes out smaller with exactly the same pixels, as ImageMagick
decodes them; every other picture is copied byte for byte."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, "cmake", "compact_png.py")
QR = os.path.join(ROOT, "assets", "qr.png")


def pixels(path):
    """RGBA bytes of a picture, decoded by ImageMagick."""
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout


def compact(source, folder):
    target = os.path.join(folder, "out.png")
    subprocess.run([sys.executable, SCRIPT, source, target], check=True)
    with open(source, "rb") as f, open(target, "rb") as g:
        return f.read(), g.read(), target


class CompactPng(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(subprocess.run, ["rm", "-rf", self.folder])

    def make(self, name, *draw):
        """A 24 x 24 picture drawn by ImageMagick, in the form NAME asks."""
        kind, _, file_name = name.rpartition(":")
        path = os.path.join(self.folder, file_name)
        subprocess.run(["convert", "-size", "24x24", "xc:white", *draw, kind + ":" + path],
                       check=True)
        return path

    def test_black_and_white_pictures_shrink_with_the_same_pixels(self):
        cases = [
            ("the QR asset", QR),
            ("RGB", self.make("PNG24:rgb.png", "-fill", "black", "-draw", "rectangle 3,3 9,20")),
            ("RGBA, opaque", self.make("PNG32:rgba.png", "+antialias", "-fill", "black",
                                       "-draw", "circle 12,12 12,4")),
            ("8-bit gray", self.make("PNG:gray.png", "-fill", "black", "-draw", "point 0,0",
                                     "-define", "png:color-type=0", "-define", "png:bit-depth=8")),
        ]
        for name, source in cases:
            with self.subTest(case=name):
                before, after, target = compact(source, self.folder)
                self.assertNotEqual(before, after, "not re-encoded")
                self.assertLess(len(after), len(before))
                self.assertEqual(after[24:26], b"\x01\x00", "not 1-bit grayscale")
                self.assertEqual(pixels(target), pixels(source))

    def test_other_pictures_are_copied_unchanged(self):
        cases = [
            ("a gray level", self.make("PNG24:midgray.png", "-fill", "gray50", "-draw", "point 5,5")),
            ("a colour", self.make("PNG24:red.png", "-fill", "red", "-draw", "point 5,5")),
            ("a transparent pixel", self.make("PNG32:alpha.png", "-fill", "none", "-draw",
                                              "color 5,5 replace")),
            ("interlaced", self.make("PNG24:interlaced.png", "-interlace", "PNG", "-fill", "black",
                                     "-draw", "point 5,5")),
            ("not a PNG", os.path.join(ROOT, "assets", "app.ico")),
        ]
        for name, source in cases:
            with self.subTest(case=name):
                before, after, _ = compact(source, self.folder)
                self.assertEqual(before, after)


if __name__ == "__main__":
    unittest.main()
