/*
 * Sorts a command tail into one of four requests and supplies the usage text. The tail is put in
 * upper case, freed of blanks and compared as a whole, so a known word with anything else after it
 * falls through to a normal run and no tail is reported as an error. The usage text is put
 * together on first use from a fixed part and the system's own ending.
 */
#include "command_tail.h"

#include <string>

#include "dos_names.h"
#include "system_help.h"
#include "byte_text.h"

namespace glypher {
namespace {

// Ends in "Help: " without a line feed, because usageText appends the documents and the line end.
constexpr std::string_view usage =
    "Usage: glypher [/V | --version | --help | -h | /? | --check | /CHECK]\n"
    "\n"
    "Gives a RemoteAccess or ProBoard BBS a new prompt character on every run: the\n"
    "character after the current one in the list of the control file glypher.ctl\n"
    "(or one picked by the clock) is written into CONFIG.RA or CONFIG.PRO, and a\n"
    "screen shows the BBS, the old and the new character.\n"
    "\n"
    "  /V, --version   show the version screen; nothing is read or written\n"
    "  --help, -h, /?  show this text; nothing is read or written\n"
    "  --check, /CHECK explain how a run would go here, warn about what would\n"
    "                  surprise, and change no file; exit status 1 when a run\n"
    "                  would not end normally\n"
    "\n"
    "Environment (DOS paths such as C:\\RA):\n"
    "  RA=dir          RemoteAccess directory, holding CONFIG.RA; wins over PROBOARD=\n"
    "  PROBOARD=dir    ProBoard directory, holding CONFIG.PRO\n"
    "  GLYPHER=dir     directory of glypher.ctl; without it the current directory,\n"
    "                  then a search of the whole current drive\n"
    "  COMSPEC=file    command interpreter for that search; without it a built-in one\n"
    "  GLYPHER_DRIVE_<letter>=dir   on Linux: binds a DOS drive to a host directory\n"
    "  GLYPHER_DOSBOX=file          on Linux: binds the drives that this DOSBox\n"
    "                  configuration mounts in its [autoexec] section\n"
    "\n"
    "Control file glypher.ctl (UTF-8 or code page 437 text):\n"
    "  ; text          a comment\n"
    "  CHARACTERS list the prompt characters, after one separator character\n"
    "  CYCLE Y         walk the list run after run; without it the clock picks one\n"
    "\n"
    "The exit status is always 0, but for --check.\n"
    "Help: ";

}  // namespace

TailRequest requestOf(std::string_view tail) {
    const std::string fromFirstWord = platform::upperAscii(withoutLeadingBlanks(tail));
    // Compared before trailing blanks are cut: "  /v" matches, while "/V " goes on and ends as a
    // normal run.
    if (fromFirstWord == "/V") return TailRequest::versionScreen;
    // A view, so fromFirstWord has to stay alive for the comparisons below.
    const std::string_view word = withoutTrailingBlanks(fromFirstWord);
    if (word == "--VERSION") return TailRequest::versionScreen;
    if (word == "--HELP" || word == "-H" || word == "/?") return TailRequest::usage;
    if (word == "--CHECK" || word == "/CHECK") return TailRequest::check;
    return TailRequest::normalRun;
}

std::string_view usageText() {
    // The last line names this system's documents.
    static const std::string text = std::string(usage) + std::string(platform::helpDocuments) + "\n";
    // The view stays valid after the return because the string is static.
    return text;
}

}  // namespace glypher
