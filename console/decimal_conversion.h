// The conversion of the real reader's collected decimal text to a double.
#pragma once

#include <cstddef>

// The most text the reader hands over: a sign, a leading zero, 36
// significant digits, the point and a zero after it, "e-0" and 8 exponent
// digits all fit; longer text is refused unread.
inline constexpr std::size_t longest_decimal_text = 64;

// Converts all of [first, last), decimal text of the form
// -?digits(.digits)?(e-?digits)? with '.' as the point, to the nearest
// double, ties to even, whatever the C locale says. Returns false, leaving
// value alone, when the text is not all one such number or its magnitude is
// out of range: it rounds to infinity, or it is not zero but rounds to zero.
// A result below the smallest normal double is returned as it rounds.
// Other letters than "e" ("inf", hexadecimal) never come from the reader;
// the two conversion paths need not agree on them.
bool convert_decimal(const char* first, const char* last, double& value);
