#!/usr/bin/env python3
"""Refuses a client archive that the installer could not unpack safely.

Usage: check_payload.py ARCHIVE

Exit 0 when the archive is a plain single-part ZIP whose entries the
installer unpacks exactly; otherwise prints one line naming the first
offending entry and exits 1.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ziplib  # noqa: E402

RESERVED_DEVICES = re.compile(r"^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\..*)?$", re.I)
# The extraction holds an output path in a 260-byte buffer; the name must
# fit after "X:\Velmora商城\" (15 bytes in code page 936).
MAX_NAME_BYTES = 259 - 15


def name_problem(raw):
    """Why this entry name is unsafe, or None."""
    if any(b < 0x20 or b == 0x7F for b in raw):
        return "a control character in its name"
    name = raw.decode("latin-1").replace("\\", "/")
    if name.startswith("/"):
        return "an absolute name"
    if re.match(r"^[A-Za-z]:", name):
        return "a drive prefix"
    if ":" in name:
        return "a ':' in its name"
    parts = name.rstrip("/").split("/")
    if any(p == ".." for p in parts):
        return "a '..' component"
    if any(p == "" for p in parts):
        return "an empty path component"
    if any(RESERVED_DEVICES.match(p.rstrip(" .")) for p in parts):
        return "a reserved device name"
    if len(raw) > MAX_NAME_BYTES:
        return "a name too long for the install folder"
    return None


def problems(blob):
    """Yields (entry name, reason) for every refused entry, in order."""
    try:
        entries = ziplib.read_central_directory(blob)
    except ziplib.ZipFormatError as err:
        yield "(archive)", str(err)
        return
    if not entries:
        yield "(archive)", "no entries"
        return
    folders = set()
    for e in entries:
        shown = e.name.decode("latin-1")
        if e.flags & 0x41:
            yield shown, "encrypted"
            return
        if e.disk != 0:
            yield shown, "on another part of a multi-part archive"
            return
        if e.method not in (0, 8):
            yield shown, "compression method %d (only stored and deflated)" % e.method
            return
        why = name_problem(e.name)
        if why:
            yield shown, why
            return
        name = e.name.replace(b"\\", b"/")
        parent = name.rstrip(b"/").rpartition(b"/")[0]
        if parent and parent.lower() not in folders:
            yield shown, "its folder %r has no earlier folder entry" % parent.decode("latin-1")
            return
        if name.endswith(b"/"):
            folders.add(name.rstrip(b"/").lower())
        try:
            ziplib.read_entry_data(blob, e)
        except ziplib.ZipFormatError as err:
            yield shown, str(err)
            return


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        blob = f.read()
    for entry, why in problems(blob):
        print("payload refused: entry %s: %s" % (entry, why), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
