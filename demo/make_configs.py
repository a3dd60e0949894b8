#!/usr/bin/env python3
"""Writes the demo's CONFIG.RA and CONFIG.PRO: configuration records of the real
lengths, zero everywhere except the fields that glypher reads, which hold the demo
board's own texts.

CONFIG.RA (RemoteAccess, 6,331 bytes) keeps them as Pascal strings (a length byte,
then the text), each within the room it has there:

    offset 1258  system name, at most 30 characters
    offset 1374  sysop name, at most 35 characters
    offset 2503  location, at most 40 characters
    offset 2694  prompt character, a one-character string: the character is at 2695

CONFIG.PRO (ProBoard 2.x, 2,000 bytes) keeps them as zero-terminated texts in 36
bytes of room, and the prompt character as one byte:

    offset   81  sysop name
    offset 1354  BBS name
    offset 1390  prompt character
    offset 1550  location

Usage: make_configs.py [DIRECTORY]   (default: the directory of this script)
"""

import os
import sys

NAME = b"Glypher Demo BBS"
SYSOP = b"Demo Sysop"
LOCATION = b"Demo location"

CONFIG_RA = (6331, [
    # offset, room in characters, text
    (1258, 30, NAME),
    (1374, 35, SYSOP),
    (2503, 40, LOCATION),
    (2694, 1, b">"),
])

CONFIG_PRO_LENGTH = 2000
CONFIG_PRO_FIELDS = [
    # offset, room in bytes with the closing zero, text
    (81, 36, SYSOP),
    (1354, 36, NAME),
    (1550, 36, LOCATION),
]
CONFIG_PRO_PROMPT = (1390, b"#")


def config_ra():
    length, fields = CONFIG_RA
    record = bytearray(length)
    for offset, room, text in fields:
        assert len(text) <= room, text
        record[offset] = len(text)
        record[offset + 1:offset + 1 + len(text)] = text
    return bytes(record)


def config_pro():
    record = bytearray(CONFIG_PRO_LENGTH)
    for offset, room, text in CONFIG_PRO_FIELDS:
        assert len(text) < room, text
        record[offset:offset + len(text)] = text
    offset, prompt = CONFIG_PRO_PROMPT
    record[offset:offset + 1] = prompt
    return bytes(record)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, record in (("CONFIG.RA", config_ra()), ("CONFIG.PRO", config_pro())):
        with open(os.path.join(directory, name), "wb") as handle:
            handle.write(record)


if __name__ == "__main__":
    main()
