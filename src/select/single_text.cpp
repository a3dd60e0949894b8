#include "single_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace glypher {
namespace {

constexpr std::size_t significantDigits = 7;

// A whole number of any size in decimal, grown by small multiplications.
class DecimalNumber {
public:
    explicit DecimalNumber(std::uint32_t value) {
        do {
            digits_.push_back(static_cast<std::uint8_t>(value % 10));
            value /= 10;
        } while (value != 0);
    }

    void multiplyBy(std::uint32_t factor) {
        std::uint32_t carry = 0;
        for (auto& digit : digits_) {
            const std::uint32_t product = digit * factor + carry;
            digit = static_cast<std::uint8_t>(product % 10);
            carry = product / 10;
        }
        while (carry != 0) {
            digits_.push_back(static_cast<std::uint8_t>(carry % 10));
            carry /= 10;
        }
    }

    // Most significant digit first.
    std::string text() const {
        std::string text;
        text.reserve(digits_.size());
        for (auto it = digits_.rbegin(); it != digits_.rend(); ++it) {
            text.push_back(static_cast<char>('0' + *it));
        }
        return text;
    }

private:
    std::vector<std::uint8_t> digits_;  // least significant first
};

// A positive value as 0.digits times ten to the power pointPlace; the first digit is
// not zero and the last is not zero.
struct Decimal {
    std::string digits;
    int pointPlace = 0;
};

void dropTrailingZeros(std::string& digits) {
    digits.erase(digits.find_last_not_of('0') + 1);
}

// The exact value of a finite, positive float. A float is a whole mantissa times a
// power of two, and m * 2^-k equals m * 5^k / 10^k, so whole-number arithmetic gives
// every digit.
Decimal exactDecimal(float magnitude) {
    const auto bits = std::bit_cast<std::uint32_t>(magnitude);
    const auto biasedExponent = static_cast<int>((bits >> 23) & 0xFFu);
    std::uint32_t mantissa = bits & 0x7FFFFFu;
    int exponent = -149;  // the scale of the numbers below the normal range
    if (biasedExponent != 0) {
        mantissa |= 0x800000u;
        exponent = biasedExponent - 150;
    }

    DecimalNumber number(mantissa);
    int decimalScale = 0;
    if (exponent >= 0) {
        for (int i = 0; i < exponent; ++i) number.multiplyBy(2);
    } else {
        for (int i = 0; i < -exponent; ++i) number.multiplyBy(5);
        decimalScale = exponent;
    }
    Decimal decimal{number.text(), 0};
    decimal.pointPlace = static_cast<int>(decimal.digits.size()) + decimalScale;
    dropTrailingZeros(decimal.digits);
    return decimal;
}

// Rounds half up at the last significant digit kept.
Decimal roundedToSignificant(Decimal decimal) {
    if (decimal.digits.size() > significantDigits) {
        const bool roundUp = decimal.digits[significantDigits] >= '5';
        decimal.digits.resize(significantDigits);
        if (roundUp) {
            auto place = decimal.digits.rbegin();
            while (place != decimal.digits.rend() && *place == '9') {
                *place = '0';
                ++place;
            }
            if (place == decimal.digits.rend()) {
                decimal.digits.insert(decimal.digits.begin(), '1');
                ++decimal.pointPlace;
            } else {
                ++*place;
            }
        }
        dropTrailingZeros(decimal.digits);
    }
    return decimal;
}

// How many digit places the value takes when written without an exponent.
int plainPlaces(const Decimal& decimal) {
    const int digitCount = static_cast<int>(decimal.digits.size());
    return decimal.pointPlace <= 0 ? digitCount - decimal.pointPlace
                                   : std::max(digitCount, decimal.pointPlace);
}

std::string plainForm(const Decimal& decimal) {
    const auto& digits = decimal.digits;
    if (decimal.pointPlace <= 0) {
        std::string text(".");
        text.append(static_cast<std::size_t>(-decimal.pointPlace), '0');
        return text.append(digits);
    }
    const auto wholePlaces = static_cast<std::size_t>(decimal.pointPlace);
    if (digits.size() <= wholePlaces) {
        return digits + std::string(wholePlaces - digits.size(), '0');
    }
    std::string text = digits.substr(0, wholePlaces);
    text += '.';
    return text.append(digits, wholePlaces);
}

std::string exponentForm(const Decimal& decimal) {
    std::string text(1, decimal.digits.front());
    if (decimal.digits.size() > 1) {
        text += '.';
        text.append(decimal.digits, 1);
    }
    const int exponent = decimal.pointPlace - 1;
    text += exponent < 0 ? "E-" : "E+";
    const std::string places = std::to_string(std::abs(exponent));
    if (places.size() < 2) text += '0';
    return text.append(places);
}

}  // namespace

std::string singleText(float value) {
    const std::string sign = std::signbit(value) ? "-" : " ";
    if (value == 0.0f) {
        return " 0";
    }
    const Decimal decimal = roundedToSignificant(exactDecimal(std::abs(value)));
    return sign + (plainPlaces(decimal) <= static_cast<int>(significantDigits) ? plainForm(decimal)
                                                                              : exponentForm(decimal));
}

}  // namespace glypher
