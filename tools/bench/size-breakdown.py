#!/usr/bin/env python3
"""Where the bytes of the two programs come from, per library and object.

  tools/bench/size-breakdown.py [--build build/windows] [--dist build/dist]
                                [--objects N]

Builds nothing: it reads the linker maps that the build writes for every
program (BUILD/maps/NAME.map) and the images in DIST. Each byte of an
image's file is given to one of: the PE headers, the padding that aligns
sections in the file, the Windows import tables, the resources, the
embedded blobs (client archive and uninstaller image) or the library or
object whose input section the map places there. The installer's overhead
is its image minus the client archive and the embedded uninstaller.
"""
import argparse
import collections
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

C_RUNTIME = {"libmingw32.a", "libmingwex.a", "libmoldname.a", "libmsvcrt.a", "libpthread.a",
             "libwinpthread.a", "crt2.o", "crtbegin.o", "crtend.o", "dllcrt2.o"}
BY_ARCHIVE = {"libz.a": "zlib", "libzlib_static.a": "zlib", "libminizip_reader.a": "minizip",
              "liblibpng_reader.a": "libpng", "liblibdeflate_decoder.a": "libdeflate", "libstdc++.a": "C++ runtime (libstdc++)",
              "libsupc++.a": "C++ runtime (libstdc++)", "libgcc.a": "libgcc",
              "libgcc_eh.a": "libgcc"}
C_RUNTIME_NAME = "C runtime (MinGW start-up, mingwex, msvcrt)"


def component_of(path):
    """The component an input file (an object, or LIB(MEMBER)) belongs to."""
    m = re.search(r"([^/]+)\(([^)]+)\)$", path)
    archive, member = (m.group(1), m.group(2)) if m else (None, os.path.basename(path))
    if member.endswith("embedded_blobs.S.obj"):
        return "embedded blobs"
    if member.endswith(".rc.res"):
        return "resources"
    if archive in BY_ARCHIVE:
        return BY_ARCHIVE[archive]
    if (archive or member) in C_RUNTIME:
        return C_RUNTIME_NAME
    if archive and path.startswith("/"):
        # The toolchain's other archives: import libraries of system DLLs.
        # (The build's own libraries are named relative to its folder.)
        return "Windows import tables"
    return "own code"


def short_object(path):
    """A library member as LIB(MEMBER), an object by its own name."""
    m = re.search(r"([^/]+\.a)\(([^)]+)\)$", path)
    if m:
        return "%s(%s)" % (m.group(1), m.group(2))
    return os.path.basename(re.sub(r"^.*CMakeFiles/[^/]+\.dir/", "", path))


def pe_sections(image):
    """(SizeOfHeaders, [(name, file size)]) of a PE image."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    headers = struct.unpack_from("<I", image, pe + 24 + 60)[0]
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        name, _, _, raw_size, _ = struct.unpack_from("<8sIIII", image, table + 40 * i)
        sections.append((name.rstrip(b"\0").decode(), raw_size))
    return headers, sections


def map_contributions(map_path):
    """{output section: [(input file, size)]} from a GNU ld map."""
    with open(map_path, errors="replace") as f:
        lines = f.read().split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("Linker script and memory map"))
    out = collections.defaultdict(list)
    current = None
    pending = False  # an input section name alone on its line: figures follow
    entry = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    for line in lines[start:]:
        head = re.match(r"^(\.[\w$.]+)\s", line + " ")
        if head and not line.startswith(" "):
            current = head.group(1)
            pending = False
            continue
        if current is None:
            continue
        if re.match(r"^ [.\w$]\S*$", line):  # " .text$_ZN..." alone
            pending = True
            continue
        m = re.match(r"^ [.\w$]\S*\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if not m and pending:
            m = entry.match(line)
        pending = False
        if m:
            size = int(m.group(2), 16)
            if size:
                out[current].append((m.group(3).strip(), size))
    return out


def breakdown(image_path, map_path):
    with open(image_path, "rb") as f:
        image = f.read()
    headers, sections = pe_sections(image)
    contributions = map_contributions(map_path)
    by_component = collections.Counter({"PE headers": headers})
    by_object = collections.Counter()
    for name, raw in sections:
        if raw == 0:
            continue
        placed = 0
        full = next((k for k in contributions if k[:8] == name), None)
        if name == ".reloc":
            by_component["base relocations (made by the linker)"] += raw
            continue
        for path, size in contributions.get(full, []):
            size = min(size, raw - placed)
            if size <= 0:
                break
            kind = component_of(path)
            if name == ".idata":
                kind = "Windows import tables"
            if name == ".rsrc":
                kind = "resources"
            by_component[kind] += size
            by_object[(kind, short_object(path))] += size
            placed += size
        by_component["section padding"] += raw - placed
    return len(image), by_component, by_object


def kb(n):
    return "%9d B %7.1f KB" % (n, n / 1024)


def report(name, size, by_component, by_object, objects, blob_parts=None):
    print("%s: %s" % (name, kb(size)))
    for kind, n in by_component.most_common():
        print("  %-46s %s" % (kind, kb(n)))
        if kind in ("own code", "libpng", "libdeflate", "zlib", "minizip", "C++ runtime (libstdc++)",
                    C_RUNTIME_NAME, "libgcc"):
            members = [(o, n2) for (k, o), n2 in by_object.most_common() if k == kind]
            for o, n2 in members[:objects]:
                print("      %-42s %9d B" % (o, n2))
            if len(members) > objects:
                rest = sum(n2 for _, n2 in members[objects:])
                print("      %-42s %9d B" % ("(%d more)" % (len(members) - objects), rest))
    if blob_parts:
        archive, uninstaller = blob_parts
        overhead = size - archive - uninstaller
        print("  overhead (image - client archive %d B - uninstaller %d B): %s"
              % (archive, uninstaller, kb(overhead)))
    print()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "windows"))
    ap.add_argument("--dist", default=None, help="default: the build's own output folder")
    ap.add_argument("--objects", type=int, default=8, help="objects listed per component")
    args = ap.parse_args()
    dist = args.dist or os.path.join(ROOT, "build", "dist")
    maps = os.path.join(args.build, "maps")
    uninstaller = os.path.join(dist, "qarnUninstall.exe")
    archive = os.path.join(args.build, "payload", "payload.zip")
    for program in ("qarnUninstall", "VelmoraSetup"):
        image = os.path.join(dist, program + ".exe")
        map_path = os.path.join(maps, program + ".map")
        if not (os.path.exists(image) and os.path.exists(map_path)):
            sys.exit("size-breakdown: %s or %s is missing: build first" % (image, map_path))
        size, comp, objs = breakdown(image, map_path)
        parts = None
        if program == "VelmoraSetup":
            parts = (os.path.getsize(archive), os.path.getsize(uninstaller))
        report(program + ".exe", size, comp, objs, args.objects, parts)


if __name__ == "__main__":
    main()
