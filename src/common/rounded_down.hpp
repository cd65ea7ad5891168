#pragma once
// The largest whole number not above a value, without the maths library.

namespace tarquell {

// Exact for every double: values of 2^52 and beyond (and infinities and NaN)
// are whole already and come back unchanged, as does -0.0.
constexpr double roundedDown(double value) {
    constexpr double firstWithoutFraction = 4503599627370496.0;  // 2^52
    if (!(value > -firstWithoutFraction && value < firstWithoutFraction)) return value;
    const double truncated = static_cast<double>(static_cast<long long>(value));
    if (truncated == value) return value;
    return truncated > value ? truncated - 1.0 : truncated;
}

}  // namespace tarquell
