// The conversion of the real reader's collected decimal text to a double.
#pragma once

// Converts all of [first, last), decimal text of the form
// -?digits(.digits)?(e-?digits)? with '.' as the point, to the nearest
// double, ties to even, whatever the C locale says. Returns false, leaving
// value alone, when the text is not all one such number or its magnitude is
// out of range: it rounds to infinity, or it is not zero but rounds to zero.
// A result below the smallest normal double is returned as it rounds.
// Other letters than "e" ("inf", hexadecimal) never come from the reader;
// the two conversion paths need not agree on them.
bool convert_decimal(const char* first, const char* last, double& value);
