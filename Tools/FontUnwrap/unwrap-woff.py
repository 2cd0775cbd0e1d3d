#!/usr/bin/env python3
"""Unwraps WOFF 1.0 font files into the plain TrueType/OpenType (sfnt) files
they hold: the same tables, byte for byte, uncompressed. The text engine's
shaper reads only plain sfnt files.

    unwrap-woff.py <in.woff> <out.ttf>
"""
import struct
import sys
import zlib


def unwrap(data: bytes) -> bytes:
    (signature, flavor, length, num_tables, _reserved, _total) = struct.unpack(">4sIIHHI", data[:20])
    if signature != b"wOFF" or length != len(data):
        raise ValueError("not a WOFF 1.0 file")
    tables = []
    for i in range(num_tables):
        tag, offset, comp_length, orig_length, checksum = struct.unpack(">4sIIII", data[44 + 20 * i:64 + 20 * i])
        body = data[offset:offset + comp_length]
        if comp_length < orig_length:
            body = zlib.decompress(body)
        if len(body) != orig_length:
            raise ValueError(f"table {tag!r} has the wrong length")
        tables.append((tag, checksum, body))
    tables.sort(key=lambda t: t[0])
    power = 1
    while power * 2 <= num_tables:
        power *= 2
    search_range = power * 16
    entry_selector = power.bit_length() - 1
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search_range, entry_selector,
                                num_tables * 16 - search_range))
    offset = 12 + 16 * num_tables
    records, bodies = bytearray(), bytearray()
    for tag, checksum, body in tables:
        records += struct.pack(">4sIII", tag, checksum, offset + len(bodies), len(body))
        bodies += body + b"\0" * (-len(body) % 4)
    return bytes(out + records + bodies)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        sfnt = unwrap(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(sfnt)
