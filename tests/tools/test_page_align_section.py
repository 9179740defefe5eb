"""cmake/page_align_section.py on real images: the named section's data
lands on a page of the file, every section keeps its bytes and the image
its checksum, a second run changes nothing, and images whose other file
offsets it would have to move are refused untouched.

  test_page_align_section.py INSTALLER UNINSTALLER

The uninstaller (512-byte file alignment, no section of its own on a page)
is the image that gets moved; the built installer must already have its
.blobs section on a page."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOOL = os.path.join(ROOT, "cmake", "page_align_section.py")
sys.path.insert(0, os.path.dirname(TOOL))
import page_align_section  # noqa: E402

ARGS = []


def sections(image):
    """{name: (virtual address, raw size, raw offset)}."""
    return {name: section[:3] for name, section in page_align_section.section_table(image).items()}


def section_bytes(image, section):
    _, raw_size, raw_offset = section
    return image[raw_offset:raw_offset + raw_size]


def stored_checksum(image):
    return struct.unpack_from("<I", image, page_align_section.checksum_field(image))[0]


class PageAlign(unittest.TestCase):
    def setUp(self):
        with open(ARGS[1], "rb") as f:
            self.uninstaller = f.read()

    def run_tool(self, image, section):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "image.exe")
            with open(path, "wb") as f:
                f.write(image)
            result = subprocess.run([sys.executable, TOOL, path, section],
                                    capture_output=True, text=True)
            with open(path, "rb") as f:
                return result.returncode, result.stderr, f.read()

    def test_the_built_installer_has_its_blobs_on_a_page(self):
        with open(ARGS[0], "rb") as f:
            installer = f.read()
        blobs = sections(installer).get(".blobs")
        self.assertIsNotNone(blobs)
        self.assertEqual(blobs[2] % 0x1000, 0)

    def test_a_section_is_moved_to_a_page_with_every_byte_kept(self):
        before = sections(self.uninstaller)
        self.assertNotEqual(before[".rdata"][2] % 0x1000, 0, "pick another section")
        code, error, moved = self.run_tool(self.uninstaller, ".rdata")
        self.assertEqual(code, 0, error)
        after = sections(moved)
        self.assertEqual(after[".rdata"][2] % 0x1000, 0)
        self.assertEqual(len(moved) - len(self.uninstaller),
                         after[".rdata"][2] - before[".rdata"][2])
        for name, section in before.items():
            self.assertEqual(after[name][:2], section[:2], name)  # address and size
            self.assertEqual(section_bytes(moved, after[name]),
                             section_bytes(self.uninstaller, section), name)
        self.assertEqual(stored_checksum(moved),
                         page_align_section._checksum(moved, page_align_section.checksum_field(moved)))
        self.assertNotEqual(stored_checksum(moved), stored_checksum(self.uninstaller))

    def test_a_second_run_changes_nothing(self):
        _, _, once = self.run_tool(self.uninstaller, ".rdata")
        code, error, twice = self.run_tool(once, ".rdata")
        self.assertEqual(code, 0, error)
        self.assertEqual(twice, once)

    def test_images_it_cannot_move_safely_are_refused_untouched(self):
        pe = struct.unpack_from("<I", self.uninstaller, 0x3C)[0]
        directories = pe + 24 + 96

        def with_directory(index):
            image = bytearray(self.uninstaller)
            struct.pack_into("<II", image, directories + 8 * index, len(image), 16)
            return bytes(image)

        def with_symbols():
            image = bytearray(self.uninstaller)
            struct.pack_into("<I", image, pe + 12, 0x200)
            return bytes(image)

        cases = [
            ("signed", with_directory(4), ".rdata", "signature"),
            ("debug data", with_directory(6), ".rdata", "debug"),
            ("symbols", with_symbols(), ".rdata", "symbol"),
            ("no such section", self.uninstaller, ".blobs", "no section"),
            ("not an image", b"MZ" + bytes(200), ".rdata", "PE"),
        ]
        for what, image, section, message in cases:
            with self.subTest(what):
                code, error, after = self.run_tool(image, section)
                self.assertEqual(code, 1)
                self.assertIn(message, error)
                self.assertEqual(after, image)


if __name__ == "__main__":
    ARGS[:] = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
