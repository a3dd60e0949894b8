#include "terminal_display_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "environment_lookup.h"

namespace glypher::platform {
namespace {

// Code page 437 as Unicode. Byte 0 shows as a blank, as on the PC; the control range
// shows the PC's graphic glyphs.
constexpr std::array<char32_t, 256> codePage437 = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// The ASCII stand-in for each glyph, for a character set that lacks it: arrows and
// pointers as the ASCII sign that points the same way, lines and corners as - | = +,
// blocks as #, accented letters without their accent. ("\?" keeps two question marks
// from reading as a trigraph.)
constexpr std::string_view standIns =
    " ??????*?o??????"  "><?!?\?-?^v><?-^v"
    " !\"#$%&'()*+,-./"  "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"  "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"  "pqrstuvwxyz{|}~?"
    "CueaaaaceeeiiiAA"  "E??ooouuyOUc???f"
    "aiounNao?--?\?!<>"  "###|++++++|+++++"
    "++++-++++++++=++"  "+++++++++++#####"
    "a?????u?????????"  "=?><?\?/~?..?n2# ";
static_assert(standIns.size() == 256);

std::string utf8Of(char32_t codePoint) {
    std::string out;
    const auto byte = [&out](char32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
    if (codePoint < 0x80) {
        byte(codePoint);
    } else if (codePoint < 0x800) {
        byte(0xC0 | (codePoint >> 6));
        byte(0x80 | (codePoint & 0x3F));
    } else {
        byte(0xE0 | (codePoint >> 12));
        byte(0x80 | ((codePoint >> 6) & 0x3F));
        byte(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// A byte a terminal acts on instead of showing: C0, DEL. (Bytes 128-159 are C1 controls
// in the ISO 8859 sets but letters or lines in others; no conversion to an ISO 8859 set
// gives them for a code page 437 glyph.)
bool holdsControlByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto value = static_cast<unsigned char>(c);
        return value < 0x20 || value == 0x7F;
    });
}

// "language_TERRITORY.codeset@modifier": the codeset part, or empty.
std::string codesetOf(std::string_view locale) {
    const auto dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    return std::string(locale.substr(dot + 1, locale.find('@', dot) - dot - 1));
}

bool namesUtf8(std::string_view codeset) {
    std::string lower(codeset);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower == "utf-8" || lower == "utf8";
}

// The character set of the host's locale of that name, without touching the program's
// own locale; empty when the host has no such locale.
std::string hostCharacterSet(const std::string& locale) {
    const locale_t named = ::newlocale(LC_CTYPE_MASK, locale.c_str(), static_cast<locale_t>(nullptr));
    if (named == static_cast<locale_t>(nullptr)) {
        return {};
    }
    std::string characterSet = ::nl_langinfo_l(CODESET, named);
    ::freelocale(named);
    return characterSet;
}

// One glyph in the character set, through the converter; empty when the set lacks it.
std::string converted(iconv_t converter, const std::string& utf8) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string input = utf8;
    char out[16];
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* next = out;
    std::size_t outLeft = sizeof out;
    if (::iconv(converter, &in, &inLeft, &next, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return {};
    }
    // A set with shift states ends the glyph back in its initial state.
    if (::iconv(converter, nullptr, nullptr, &next, &outLeft) == static_cast<std::size_t>(-1)) {
        return {};
    }
    return std::string(out, static_cast<std::size_t>(next - out));
}

}  // namespace

std::string terminalCharacterSet(const Environment& environment) {
    for (const std::string_view name : {"LC_ALL=", "LC_CTYPE=", "LANG="}) {
        const auto locale = firstEntryValue(environment, name);
        if (!locale || locale->empty()) {
            continue;
        }
        const std::string named = codesetOf(*locale);
        if (namesUtf8(named)) {
            return "UTF-8";
        }
        if (std::string host = hostCharacterSet(*locale); !host.empty()) {
            return namesUtf8(host) ? "UTF-8" : host;
        }
        if (!named.empty()) {
            return named;
        }
        break;
    }
    return "ANSI_X3.4-1968";
}

GlyphEncoding::GlyphEncoding(const std::string& characterSet) {
    if (namesUtf8(characterSet)) {
        for (std::size_t byte = 0; byte < bytes_.size(); ++byte) {
            bytes_[byte] = utf8Of(codePage437[byte]);
        }
        return;
    }
    const iconv_t converter = ::iconv_open(characterSet.c_str(), "UTF-8");
    for (std::size_t byte = 0; byte < bytes_.size(); ++byte) {
        const char32_t glyph = codePage437[byte];
        std::string bytes;
        if (converter != reinterpret_cast<iconv_t>(-1)) {
            bytes = converted(converter, utf8Of(glyph));
        } else if (glyph >= 0x20 && glyph < 0x7F) {
            bytes = std::string(1, static_cast<char>(glyph));
        }
        if (bytes.empty() || holdsControlByte(bytes)) {
            bytes = std::string(1, standIns[byte]);
        }
        bytes_[byte] = std::move(bytes);
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) {
        ::iconv_close(converter);
    }
}

}  // namespace glypher::platform
