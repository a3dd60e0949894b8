#include "terminal_display_charset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include "code_page_437.h"
#include "environment_lookup.h"

namespace glypher::platform {
namespace {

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
            bytes_[byte] = utf8Of(codePage437Glyph(static_cast<std::uint8_t>(byte)));
        }
        return;
    }
    const iconv_t converter = ::iconv_open(characterSet.c_str(), "UTF-8");
    for (std::size_t byte = 0; byte < bytes_.size(); ++byte) {
        const char32_t glyph = codePage437Glyph(static_cast<std::uint8_t>(byte));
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
