"""Reads the text properties a shell link (.lnk) file stores in its property store data block, as the
shell link format lays it out: the header, the optional item id list, link info and strings, then the
extra data blocks, one of which (signature 0xA0000009) holds serialized property storages."""

import struct
import uuid

HAS_ID_LIST, HAS_LINK_INFO, IS_UNICODE = 0x1, 0x2, 0x80
STRING_FLAGS = (0x4, 0x8, 0x10, 0x20, 0x40)  # name, relative path, working dir, arguments, icon location
PROPERTY_STORE_BLOCK = 0xA0000009
VT_LPWSTR = 0x1F
SERIALIZED_STORAGE_VERSION = 0x53505331


def text_properties(data):
    """{(format id as a uuid.UUID, property id): text} of every VT_LPWSTR property the link stores."""
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise ValueError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    at = 0x4C
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from("<H", data, at)[0]
    if flags & HAS_LINK_INFO:
        at += struct.unpack_from("<I", data, at)[0]
    for flag in STRING_FLAGS:
        if flags & flag:
            count = struct.unpack_from("<H", data, at)[0]
            at += 2 + count * (2 if flags & IS_UNICODE else 1)
    found = {}
    while at + 4 <= len(data):
        size = struct.unpack_from("<I", data, at)[0]
        if size < 4:
            break
        if struct.unpack_from("<I", data, at + 4)[0] == PROPERTY_STORE_BLOCK:
            found.update(_storages(data[at + 8:at + size]))
        at += size
    return found


def _storages(data):
    found, at = {}, 0
    while at + 4 <= len(data):
        size = struct.unpack_from("<I", data, at)[0]
        if size == 0:
            break
        version = struct.unpack_from("<I", data, at + 4)[0]
        fmtid = uuid.UUID(bytes_le=bytes(data[at + 8:at + 24]))
        if version == SERIALIZED_STORAGE_VERSION:
            value_at, end = at + 24, at + size
            while value_at + 4 <= end:
                value_size = struct.unpack_from("<I", data, value_at)[0]
                if value_size == 0:
                    break
                pid, _, vt = struct.unpack_from("<IBH", data, value_at + 4)
                if vt == VT_LPWSTR:
                    count = struct.unpack_from("<I", data, value_at + 13)[0]
                    raw = bytes(data[value_at + 17:value_at + 17 + 2 * count])
                    found[(fmtid, pid)] = raw.decode("utf-16-le").rstrip("\0")
                value_at += value_size
        at += size
    return found
