// The display when standard output is not the console: the byte stream there is the
// text screen's own, so nothing is drawn.
#pragma once

#include "platform.h"

namespace glypher::platform {

class NullDisplay : public Display {
public:
    void putCell(int, int, Cell) override {}
    void clear(std::uint8_t) override {}
    void scrollUp(int, int, std::uint8_t) override {}
    void moveCursor(int, int) override {}
    void flush() override {}
};

}  // namespace glypher::platform
