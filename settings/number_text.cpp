#include "settings/number_text.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDecimal(char c)
{
    return c >= '0' && c <= '9';
}

// Value of c as a digit of base (up to 36), or -1.
int digitValue(char c, int base)
{
    int d = -1;
    if (c >= '0' && c <= '9')
        d = c - '0';
    else if (c >= 'a' && c <= 'z')
        d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        d = c - 'A' + 10;
    return d < base ? d : -1;
}

bool startsWithWord(const char* p, const char* lowerWord)
{
    for (; *lowerWord; ++p, ++lowerWord)
        if (*p != *lowerWord && *p != *lowerWord - 'a' + 'A')
            return false;
    return true;
}

// Unsigned magnitude with base-0 prefixes; saturates at the 64-bit maximum. *end is where reading stopped
// (text itself when no digit was read; after the "0" of a bare "0x").
uint64_t readMagnitude(const char* p, const char** end, bool* overflow)
{
    int base = 10;
    const char* digits = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        if (digitValue(p[2], 16) < 0) {
            *end = p + 1;
            return 0;
        }
        base = 16;
        digits = p + 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t v = 0;
    *overflow = false;
    const char* q = digits;
    for (int d; (d = digitValue(*q, base)) >= 0; ++q) {
        if (v > (std::numeric_limits<uint64_t>::max() - uint64_t(d)) / uint64_t(base))
            *overflow = true;
        else
            v = v * uint64_t(base) + uint64_t(d);
    }
    *end = q;
    return *overflow ? std::numeric_limits<uint64_t>::max() : v;
}

// A NaN whose payload is the text between the parentheses read as an unsigned integer (base 0), kept in the
// low 51 mantissa bits of a quiet NaN; a payload that is not wholly one number leaves the plain quiet NaN.
double nanWithPayload(const char* payload, const char* close)
{
    uint64_t bits = 0x7FF8000000000000u;
    const char* end = payload;
    bool overflow = false;
    uint64_t mantissa = payload == close ? 0 : readMagnitude(payload, &end, &overflow);
    if (end == close)
        bits |= mantissa & 0x0007FFFFFFFFFFFFu;
    double v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// The number part of a decimal or hexadecimal real: digits with at most one point (one digit at least), then
// an exponent marker with an optional sign and digits. Returns the end and, in *scale, the power of the radix
// of the leading digit (lets an out-of-range result be told apart as overflow or underflow).
const char* scanReal(const char* p, bool hex, int64_t* scale, bool* allZero)
{
    int radix = hex ? 16 : 10;
    int64_t leading = 0; // digits before the point from the first nonzero one
    int64_t zerosAfterPoint = 0;
    bool seenNonzero = false, afterPoint = false;
    for (;; ++p) {
        if (*p == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        int d = digitValue(*p, radix);
        if (d < 0)
            break;
        if (d != 0)
            seenNonzero = true;
        if (!afterPoint && seenNonzero)
            ++leading;
        else if (afterPoint && !seenNonzero)
            ++zerosAfterPoint;
    }
    int64_t exponent = 0;
    char marker = hex ? 'p' : 'e';
    if (*p == marker || *p == marker - 'a' + 'A') {
        const char* q = p + 1;
        bool negative = *q == '-';
        if (*q == '+' || *q == '-')
            ++q;
        if (isDecimal(*q)) {
            for (; isDecimal(*q); ++q)
                if (exponent < 100000000)
                    exponent = exponent * 10 + (*q - '0');
            p = q;
            if (negative)
                exponent = -exponent;
        }
    }
    // A binary exponent counts in bits; leading hexadecimal digits count four each.
    int64_t digitsScale = leading > 0 ? leading - 1 : -zerosAfterPoint - 1;
    *scale = hex ? digitsScale * 4 + exponent : digitsScale + exponent;
    *allZero = !seenNonzero;
    return p;
}

// Skips the leading white space and one sign, as strtol and strtod do; true for a minus sign.
bool skipSpaceAndSign(const char** text)
{
    const char* p = *text;
    while (isSpace(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    *text = p;
    return negative;
}

double readUnsignedReal(const char* p, const char** end)
{
    bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
               (digitValue(p[2], 16) >= 0 || (p[2] == '.' && digitValue(p[3], 16) >= 0));
    const char* digits = hex ? p + 2 : p;
    int64_t scale = 0;
    bool allZero = true;
    *end = scanReal(digits, hex, &scale, &allZero);
    double v = 0.0;
    std::from_chars_result r =
        std::from_chars(digits, *end, v, hex ? std::chars_format::hex : std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range)
        v = (!allZero && scale > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    return v;
}

} // namespace

bool readIntegerText(const char* text, int64_t* value)
{
    const char* p = text;
    bool negative = skipSpaceAndSign(&p);
    if (!isDecimal(*p))
        return false;
    const char* end = p;
    bool overflow = false;
    uint64_t magnitude = readMagnitude(p, &end, &overflow);
    const uint64_t maxPositive = uint64_t(std::numeric_limits<int64_t>::max());
    if (negative)
        *value = magnitude > maxPositive ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
    else
        *value = magnitude > maxPositive ? std::numeric_limits<int64_t>::max() : int64_t(magnitude);
    return true;
}

bool readRealText(const char* text, double* value)
{
    const char* p = text;
    bool negative = skipSpaceAndSign(&p);
    double v;
    if (startsWithWord(p, "inf")) {
        v = std::numeric_limits<double>::infinity();
    } else if (startsWithWord(p, "nan")) {
        const char* close = p + 3;
        if (*close == '(') {
            const char* payload = close + 1;
            for (close = payload; digitValue(*close, 36) >= 0 || *close == '_'; ++close) {
            }
            v = *close == ')' ? nanWithPayload(payload, close) : std::numeric_limits<double>::quiet_NaN();
        } else {
            v = std::numeric_limits<double>::quiet_NaN();
        }
    } else if (isDecimal(p[0]) || (p[0] == '.' && isDecimal(p[1]))) {
        const char* end = p;
        v = readUnsignedReal(p, &end);
    } else {
        return false;
    }
    *value = negative ? -v : v;
    return true;
}
