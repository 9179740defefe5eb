"""A small, deterministic ZIP writer and a strict ZIP reader.

The writer produces archives with exactly the properties the installer's
extraction relies on (single part, general-purpose flags 0, version made
by 63 on host MS-DOS, one NTFS extra field per entry, folder entries
before the files inside them). The reader parses the same format without
trusting it, for tests (the build checks payloads with tools/payload_check).
"""
import io
import struct
import zlib

LOCAL_SIG = 0x04034B50
CENTRAL_SIG = 0x02014B50
END_SIG = 0x06054B50
ZIP64_END_SIG = 0x06064B50
ZIP64_LOCATOR_SIG = 0x07064B50

# DOS attribute bits as an archiver on Windows stores them.
DOS_DIRECTORY = 0x10
DOS_ARCHIVE = 0x20


def dos_date_time(year, month, day, hour, minute, second):
    date = ((year - 1980) << 9) | (month << 5) | day
    time = (hour << 11) | (minute << 5) | (second // 2)
    return date, time


def ntfs_extra(filetime):
    """The NTFS extra field (type 0x000a): 4 reserved bytes, then tag 1
    with the three 64-bit times. 4 + 32 bytes in all, 32 of data."""
    body = struct.pack("<IHHQQQ", 0, 1, 24, filetime, filetime, filetime)
    return struct.pack("<HH", 0x000A, len(body)) + body


class Entry:
    def __init__(self, name, data=b"", method=8, when=(2024, 5, 6, 10, 20, 30),
                 external_attr=None, extra=None, flags=0, version_made=63):
        self.name = name.encode("ascii") if isinstance(name, str) else name
        self.is_dir = self.name.endswith(b"/")
        self.data = data
        self.method = 0 if self.is_dir else method
        self.date, self.time = dos_date_time(*when)
        if external_attr is None:
            external_attr = DOS_DIRECTORY if self.is_dir else DOS_ARCHIVE
        self.external_attr = external_attr
        # 2024-05-06 10:20:30 UTC as FILETIME, fixed for reproducibility.
        self.extra = ntfs_extra(133594728300000000) if extra is None else extra
        self.flags = flags
        self.version_made = version_made


def write_zip(out, entries, level=9):
    """Writes the archive to the binary file OUT, one entry at a time, so
    that archives larger than memory can be made: ENTRIES may be any
    iterable, each entry's data is dropped once written. Returns the
    entry count."""
    central = bytearray()
    offset = 0
    count = 0
    for e in entries:
        crc = zlib.crc32(e.data) & 0xFFFFFFFF
        if e.method == 8:
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 9)
            packed = c.compress(e.data) + c.flush()
        else:
            packed = e.data
        needed = 20 if e.method == 8 else 10
        head = struct.pack("<IHHHHHIIIHH", LOCAL_SIG, needed, e.flags, e.method,
                           e.time, e.date, crc, len(packed), len(e.data),
                           len(e.name), len(e.extra))
        out.write(head + e.name + e.extra)
        out.write(packed)
        central += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL_SIG, e.version_made, needed,
                               e.flags, e.method, e.time, e.date, crc, len(packed),
                               len(e.data), len(e.name), len(e.extra), 0, 0, 0,
                               e.external_attr, offset)
        central += e.name + e.extra
        offset += len(head) + len(e.name) + len(e.extra) + len(packed)
        count += 1
    out.write(central)
    # A count beyond 16 bits wraps, as writers without ZIP64 records store it.
    wrapped = count & 0xFFFF
    out.write(struct.pack("<IHHHHIIH", END_SIG, 0, 0, wrapped, wrapped,
                          len(central), offset, 0))
    return count


def build_zip(entries):
    """Returns the archive bytes. Deterministic for equal input."""
    out = io.BytesIO()
    write_zip(out, entries)
    return out.getvalue()


class ZipFormatError(Exception):
    pass


class CentralEntry:
    pass


def read_central_directory(blob):
    """Parses the end record and the central directory. Raises
    ZipFormatError for anything that is not a plain single-part archive."""
    pos = blob.rfind(struct.pack("<I", END_SIG), max(0, len(blob) - 65557))
    if pos < 0 or pos + 22 > len(blob):
        raise ZipFormatError("no end-of-central-directory record")
    (_, disk, cd_disk, n_disk, n_total, cd_size, cd_offset,
     comment_len) = struct.unpack_from("<IHHHHIIH", blob, pos)
    if disk != 0 or cd_disk != 0 or n_disk != n_total:
        raise ZipFormatError("multi-part (spanned or split) archive")
    if n_total == 0xFFFF or cd_offset == 0xFFFFFFFF or cd_size == 0xFFFFFFFF:
        raise ZipFormatError("ZIP64 archive")
    if cd_offset + cd_size > pos:
        raise ZipFormatError("central directory lies outside the archive")
    entries = []
    p = cd_offset
    for index in range(n_total):
        if p + 46 > len(blob) or struct.unpack_from("<I", blob, p)[0] != CENTRAL_SIG:
            raise ZipFormatError("central directory entry %d is damaged" % index)
        f = struct.unpack_from("<IHHHHHHIIIHHHHHII", blob, p)
        e = CentralEntry()
        (_, e.version_made, e.version_needed, e.flags, e.method, e.time, e.date, e.crc,
         e.compressed_size, e.size, name_len, extra_len, comment_len, e.disk, _,
         e.external_attr, e.local_offset) = f
        e.index = index
        e.name = bytes(blob[p + 46:p + 46 + name_len])
        e.extra = bytes(blob[p + 46 + name_len:p + 46 + name_len + extra_len])
        p += 46 + name_len + extra_len + comment_len
        entries.append(e)
    return entries


def read_entry_data(blob, e):
    """The entry's uncompressed bytes, checked against size and CRC-32."""
    p = e.local_offset
    if p + 30 > len(blob) or struct.unpack_from("<I", blob, p)[0] != LOCAL_SIG:
        raise ZipFormatError("local header of %r is damaged" % e.name)
    name_len, extra_len = struct.unpack_from("<HH", blob, p + 26)
    start = p + 30 + name_len + extra_len
    packed = blob[start:start + e.compressed_size]
    if e.method == 0:
        data = packed
    elif e.method == 8:
        data = zlib.decompressobj(-15).decompress(packed)
    else:
        raise ZipFormatError("method %d of %r" % (e.method, e.name))
    if len(data) != e.size or (zlib.crc32(data) & 0xFFFFFFFF) != e.crc:
        raise ZipFormatError("data of %r does not match its size or CRC-32" % e.name)
    return data
