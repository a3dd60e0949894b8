"""CONFIG.RA and CONFIG.PRO as the BBS packages lay them out, for the tests."""

RA_LENGTH = 6331
PRO_LENGTH = 2000
RA_PROMPT_OFFSET = 2695
PB_PROMPT_OFFSET = 1390

RA_FIELDS = (1258, 1374, 2503)    # name, sysop, location: a length byte, then the text
PRO_FIELDS = (81, 1354, 1550)     # sysop, name, location: the text, then a zero byte


def fits(offset, text, size):
    """True when a field at the offset, with its length byte or its zero byte, lies
    wholly within a file of the size."""
    return offset + 1 + len(text) <= size


def filler(size):
    """Bytes that are neither zero nor alike, so that a stray write shows."""
    pattern = bytes((index * 7 + 1) % 255 + 1 for index in range(255))
    return bytearray((pattern * (size // 255 + 1))[:size])


def _byte(prompt):
    return prompt if isinstance(prompt, int) else prompt[0]


def config_ra(name=b"", sysop=b"", location=b"", prompt=b"A", size=RA_LENGTH, fill=False):
    """A CONFIG.RA with its fields as Pascal strings and the prompt as a one-character
    Pascal string; fields that do not fit in the size are left out. Without fill the
    other bytes are zero, as in a fresh file."""
    data = filler(size) if fill else bytearray(size)
    for offset, text in zip(RA_FIELDS, (name, sysop, location)):
        if fits(offset, text, size):
            data[offset:offset + 1 + len(text)] = bytes([len(text)]) + text
    if size > RA_PROMPT_OFFSET:
        data[RA_PROMPT_OFFSET - 1] = 1
        data[RA_PROMPT_OFFSET] = _byte(prompt)
    return bytes(data)


def config_pro(sysop=b"", name=b"", location=b"", prompt=b"A", size=PRO_LENGTH, fill=True):
    """A CONFIG.PRO with zero-terminated fields; fields that do not fit are left out."""
    data = filler(size) if fill else bytearray(size)
    for offset, text in zip(PRO_FIELDS, (sysop, name, location)):
        if fits(offset, text, size):
            data[offset:offset + len(text) + 1] = text + b"\0"
    if size > PB_PROMPT_OFFSET:
        data[PB_PROMPT_OFFSET] = _byte(prompt)
    return bytes(data)
