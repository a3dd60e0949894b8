// The text form of a single-precision number, as BASIC's STR$ writes it.
#pragma once

#include <string>

namespace glypher {

// A blank for the sign of a value that is not negative, else "-"; at most 7
// significant digits of the float's exact value, rounded half up; trailing zeros and
// a bare point dropped; no zero before the point below 1 (" .5"); 0 gives " 0".
// Values that would need more than 7 digit places written out plainly (10,000,000
// and up, or below 1 with leading zeros and digits after the point exceeding 7) take
// the exponent form: " 1E+07", " 1.234568E+07", " 1E-08". The value must be finite:
// BASIC's single precision has no infinities or NaNs.
std::string singleText(float value);

}  // namespace glypher
