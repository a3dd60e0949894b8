"""The exact bytes that glypher writes for its screens when standard output is
redirected: every line ends in CR LF, nothing else is written."""

import os
import re

CRLF = b"\r\n"

CREDIT = b" - prompt character changer         "
FIRST_CONTACT = b"  For RemoteAccess and ProBoard bulletin-board systems  "
SECOND_CONTACT = b"  Free software; see the README and manual for details  "
VERSION_CONTACT = b"Changes the BBS prompt character"
ADVERTISEMENT = b"GLYPHER picks a new prompt character from glypher.ctl each time it is run."
CLOSING_CONTACT = b"Set CHARACTERS and CYCLE in glypher.ctl to choose the glyphs"
# Windows has no man: there the help line names the zip's README.TXT.
WINDOWS = os.environ.get("GLYPHER_BIN", "").lower().endswith(".exe")
EMAIL = b"Help: see README.TXT in the package" if WINDOWS else b"Help: see man glypher or the README"

BLANK_ROW = b" " * 56

BANNER = (BLANK_ROW + CRLF
          + b"  GLYPHER.EXE  V1.10" + CREDIT + CRLF
          + FIRST_CONTACT + CRLF
          + SECOND_CONTACT + CRLF
          + BLANK_ROW + CRLF
          + CRLF)

VERSION_SCREEN = BANNER + b"Version 1.10" + CRLF + VERSION_CONTACT + CRLF

MISSING_CONTROL_FILE = BANNER + b"GLYPHER.CTL FILE MISSING" + CRLF + b"\x07" + CRLF + CRLF
ENVIRONMENT_NOT_SET = BANNER + b"RA or PROBOARD enviroment not set in AUTOEXEC.BAT file" + CRLF
CONFIG_RA_MISSING = BANNER + CRLF + b" CONFIG.RA file missing!!!" + CRLF + CRLF
CONFIG_PRO_MISSING = BANNER + CRLF + b" CONFIG.PRO file missing!!!" + CRLF + CRLF

CLOSING_LINES = (CRLF + b"Thank you for using GLYPHER.EXE" + CRLF + ADVERTISEMENT + CRLF + CRLF
                 + CLOSING_CONTACT + CRLF + EMAIL + CRLF + CRLF)


def information_block(mode, name, sysop, location):
    """The information block of a normal run (mode is b"RemoteAccess" or b"ProBoard")."""
    return (b" Mode : " + mode + CRLF + CRLF
            + b" Running on  : " + name + CRLF
            + b" Sysop       : " + sysop + CRLF
            + b" Location    : " + location + CRLF
            + CRLF)


def character_report(old, new):
    return b" Old character - " + old + CRLF + b" New character - " + new + CRLF


def normal_run(mode, name, sysop, location, old, new):
    """The whole redirected output of a normal run whose values need no special line handling."""
    return (BANNER + information_block(mode, name, sysop, location)
            + character_report(old, new) + CLOSING_LINES)


# What follows the message on the error report's line: the module and the address.
_REPORT_PLACE = r" in module GLYFX    at address [0-9A-F]{4}:[0-9A-F]{4}"
# The error report that ends a redirected run: a line end, then the message line.
ERROR_REPORT = re.compile(rb"\r\n(?P<message>[^\r\n]*)" + _REPORT_PLACE.encode() + rb"\r\n\Z")
# The error report as a row of the terminal shows it, trailing blanks removed.
ERROR_REPORT_ROW = re.compile(r"^(?P<message>.*)" + _REPORT_PLACE + r"$")


def report_message(output, screen_before=None):
    """The message of the error report that ends the output, or None when it does not
    end with one. With screen_before, the report must follow exactly that screen."""
    if screen_before is not None:
        if not output.startswith(screen_before):
            return None
        match = ERROR_REPORT.fullmatch(output, len(screen_before))
    else:
        match = ERROR_REPORT.search(output)
    return match.group("message") if match else None
