"""Moves one section of a linked PE image to a whole page in the file.

The installer is linked with 512-byte file alignment, the usual one for
Windows images, which keeps the padding between its sections small. Its
embedded archive and uninstaller image, though, live in a section of their
own (.blobs), and a loader can only map a section from the file instead of
copying it into the process's private memory when the section's data starts
on a page boundary of the file (Wine reads every other section with read();
Windows pages images in either way). This step inserts the zeros that put
that section's data on a 4 KB boundary and moves the file offsets of it and
of every later section accordingly, and the image checksum. Nothing else in an unsigned, stripped
image refers to file offsets; the step refuses an image that has an
Authenticode signature, debug data or symbols, whose offsets it would have
to move too.

Usage: page_align_section.py IMAGE SECTION
Running it again on its own output changes nothing.
"""
import os
import shutil
import struct
import sys

PAGE = 0x1000
SECURITY_DIRECTORY = 4
DEBUG_DIRECTORY = 6


class ImageError(Exception):
    pass


def _headers(image):
    """(offset of the PE signature, offset of the optional header)."""
    if image[:2] != b"MZ":
        raise ImageError("not an MZ image")
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ImageError("no PE signature")
    optional = pe + 24
    if struct.unpack_from("<H", image, optional)[0] != 0x10B:
        raise ImageError("not a 32-bit image")
    return pe, optional


def section_table(image):
    """{name: (virtual address, raw size, raw offset, offset of its entry in
    the section table)} of a 32-bit PE image."""
    pe, optional = _headers(image)
    count, = struct.unpack_from("<H", image, pe + 6)
    table = optional + struct.unpack_from("<H", image, pe + 20)[0]
    sections = {}
    for entry in range(table, table + 40 * count, 40):
        name = image[entry:entry + 8].rstrip(b"\0").decode("ascii")
        address, raw_size, raw_offset = struct.unpack_from("<III", image, entry + 12)
        sections[name] = (address, raw_size, raw_offset, entry)
    return sections


def checksum_field(image):
    """The file offset of the image's CheckSum field."""
    return _headers(image)[1] + 64


def _refuse_other_file_offsets(image):
    pe, optional = _headers(image)
    if struct.unpack_from("<I", image, pe + 12)[0]:
        raise ImageError("the image still has a symbol table")
    directories = optional + 96
    for index, what in ((SECURITY_DIRECTORY, "a signature"), (DEBUG_DIRECTORY, "debug data")):
        if struct.unpack_from("<II", image, directories + 8 * index)[1]:
            raise ImageError("the image has %s" % what)


def _checksum(image, field):
    """The PE image checksum (the sum that CheckSumMappedFile computes)."""
    data = image[:field] + bytes(4) + image[field + 4:]
    if len(data) % 2:
        data += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(image)) & 0xFFFFFFFF


def page_align(image, name):
    """Returns IMAGE (bytes) with section NAME's data on a page boundary."""
    _refuse_other_file_offsets(image)
    sections = section_table(image)
    if name not in sections:
        raise ImageError("no section %s" % name)
    _, raw_size, raw_offset, _ = sections[name]
    if raw_size == 0 or raw_offset % PAGE == 0:
        return image
    gap = PAGE - raw_offset % PAGE
    moved = bytearray(image[:raw_offset] + bytes(gap) + image[raw_offset:])
    for _, size, offset, entry in sections.values():
        if size and offset >= raw_offset:
            struct.pack_into("<I", moved, entry + 20, offset + gap)
    field = checksum_field(moved)
    if struct.unpack_from("<I", moved, field)[0]:
        struct.pack_into("<I", moved, field, _checksum(moved, field))
    return bytes(moved)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    path, name = argv[1], argv[2]
    with open(path, "rb") as f:
        image = f.read()
    try:
        aligned = page_align(image, name)
    except ImageError as error:
        sys.stderr.write("%s: %s\n" % (path, error))
        return 1
    if aligned is not image:
        temporary = path + ".aligning"
        with open(temporary, "wb") as f:
            f.write(aligned)
        shutil.copymode(path, temporary)
        os.replace(temporary, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
