#!/usr/bin/env python3
"""Writes the demo's CONFIG.RA: a RemoteAccess configuration record of the real
length, 6,331 bytes, zero everywhere except the fields that glypher reads.

The fields are Pascal strings (a length byte, then the text) where RemoteAccess
keeps them, each within the room it has there:

    offset 1258  system name, at most 30 characters
    offset 1374  sysop name, at most 35 characters
    offset 2503  location, at most 40 characters
    offset 2694  prompt character, a one-character string: the character is at 2695

Usage: make_config_ra.py [OUTPUT]   (default: CONFIG.RA beside this script)
"""

import os
import sys

RECORD_LENGTH = 6331

FIELDS = [
    # offset, room in characters, text
    (1258, 30, b"Glypher Demo BBS"),
    (1374, 35, b"Demo Sysop"),
    (2503, 40, b"Demo location"),
    (2694, 1, b">"),
]


def config_ra():
    record = bytearray(RECORD_LENGTH)
    for offset, room, text in FIELDS:
        assert len(text) <= room, text
        record[offset] = len(text)
        record[offset + 1:offset + 1 + len(text)] = text
    return bytes(record)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                "CONFIG.RA")
    with open(output, "wb") as handle:
        handle.write(config_ra())


if __name__ == "__main__":
    main()
