#include "xls/XLSRK.h"

#include <bit>
#include <cmath>

namespace plova::xls {

namespace {

constexpr long double kRKMin = -536870912.0L; // -2^29
constexpr long double kRKMax = 536870911.0L;  // 2^29 - 1
constexpr uint64_t kLow34 = (uint64_t(1) << 34) - 1;

bool inRKRange(long double v) { return v >= kRKMin && v <= kRKMax; }

/// v rounded to an integer, ties to even, for |v| below 2^62: adding and taking away 1.5 * 2^63 leaves no
/// fraction bits in the 64-bit significand. Far cheaper than nearbyintl, which saves and restores the
/// floating-point environment on every call.
long double roundToEven(long double v)
{
    constexpr long double kShift = 13835058055282163712.0L; // 1.5 * 2^63
    return (v + kShift) - kShift;
}

uint32_t shiftedInteger(long double v, uint32_t flags)
{
    const auto n = static_cast<int32_t>(v);
    return (static_cast<uint32_t>(n) << 2) | flags;
}

} // namespace

std::optional<uint32_t> EncodeRK(double x)
{
    if (!(std::fabs(x) < 2147483648.0)) // also refuses NaN
        return std::nullopt;

    // Whole numbers first, in plain integer arithmetic: most cells hold one.
    const auto whole = static_cast<int32_t>(x); // |x| < 2^31: truncation cannot overflow
    if (static_cast<double>(whole) == x) {
        if (whole >= -536870912 && whole <= 536870911)
            return (static_cast<uint32_t>(whole) << 2) | 2u;
    }

    // x * 100 in extended precision, rounded to the nearest integer (ties to even: the default mode).
    const long double hundredfold = static_cast<long double>(x) * 100.0L;
    const long double d = roundToEven(hundredfold); // |hundredfold| < 2^38
    if (inRKRange(d) && static_cast<double>(d / 100.0L) == x)
        return shiftedInteger(d, 3);

    const uint64_t bits = std::bit_cast<uint64_t>(x);
    if ((bits & ~kLow34) == bits)
        return static_cast<uint32_t>(bits >> 32) & ~3u;

    const double y = static_cast<double>(hundredfold);
    const uint64_t ybits = std::bit_cast<uint64_t>(y);
    if (static_cast<long double>(std::bit_cast<double>(ybits & ~kLow34)) == hundredfold)
        return (static_cast<uint32_t>(ybits >> 32) & ~3u) | 1u;

    return std::nullopt;
}

double DecodeRK(uint32_t rk)
{
    double v;
    if (rk & 2)
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    else
        v = std::bit_cast<double>(static_cast<uint64_t>(rk & ~3u) << 32);
    return (rk & 1) ? v / 100.0 : v;
}

} // namespace plova::xls
