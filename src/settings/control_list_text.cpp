#include "control_list_text.h"

#include <cstdint>
#include <optional>

#include "code_page_437.h"

namespace glypher {
namespace {

struct Decoded {
    char32_t character = 0;
    std::size_t length = 0;  // 0: no valid sequence starts here
};

// One UTF-8 sequence at the start of the text, by the strict rules: no overlong form,
// no surrogate, nothing beyond U+10FFFF.
Decoded decodeOne(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t character = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, character = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, character = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, character = lead & 0x07u, smallest = 0x10000;
    } else {
        return {};
    }
    if (text.size() < length) return {};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) return {};
        character = (character << 6) | (byte(i) & 0x3Fu);
    }
    if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return {};
    return {character, length};
}

}  // namespace

ListText readListText(std::string_view list) {
    ListText text;
    text.bytes = std::string(list);
    std::string converted;
    std::string outside;
    bool valid = true;
    bool multiByte = false;
    bool multiByteInCodePage = false;
    for (std::size_t at = 0; at < list.size();) {
        const Decoded decoded = decodeOne(list.substr(at));
        if (decoded.length == 0) {
            valid = false;
            ++at;
            continue;
        }
        if (decoded.length > 1) multiByte = true;
        if (const auto byte = platform::codePage437ByteOf(decoded.character)) {
            converted += static_cast<char>(*byte);
            if (decoded.length > 1) multiByteInCodePage = true;
        } else {
            outside += list.substr(at, decoded.length);
        }
        at += decoded.length;
    }
    if (!multiByte) return text;
    if (!valid) {
        // Code page 437 text often holds a valid sequence by chance, but seldom one of
        // a character that code page 437 has: such a list was meant as UTF-8.
        text.invalidUtf8 = multiByteInCodePage;
    } else if (!outside.empty()) {
        text.charactersOutsideCodePage = std::move(outside);
    } else {
        text.bytes = std::move(converted);
        text.reading = ListText::Reading::utf8;
    }
    return text;
}

}  // namespace glypher
