// Standard libraries that read doubles with std::from_chars take that path;
// the others (and builds with ZONEFEE_DECIMAL_FALLBACK, so that this path is
// tested everywhere) take the C library's strtod under a "C" locale object,
// which is just as exact and ignores the program's locale.
#include "console/decimal_conversion.h"

#include <charconv>
#include <cmath>

#if !defined(__cpp_lib_to_chars) || defined(ZONEFEE_DECIMAL_FALLBACK)
#define ZONEFEE_DECIMAL_THROUGH_STRTOD 1
#include <locale.h>
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#if defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
#include <xlocale.h>
#endif
#endif

#ifdef ZONEFEE_DECIMAL_THROUGH_STRTOD

namespace {

#ifdef _WIN32
using CLocale = _locale_t;
CLocale make_c_locale() { return _create_locale(LC_ALL, "C"); }
double strtod_in(const char* text, char** end, CLocale locale) { return _strtod_l(text, end, locale); }
#else
using CLocale = locale_t;
CLocale make_c_locale() { return newlocale(LC_ALL_MASK, "C", CLocale{}); }
double strtod_in(const char* text, char** end, CLocale locale) { return strtod_l(text, end, locale); }
#endif

// Made once and kept until the program ends.
CLocale c_locale() {
    static const CLocale locale = make_c_locale();
    return locale;
}

bool has_nonzero_digit(const char* first, const char* last) {
    for (; first != last && *first != 'e' && *first != 'E'; ++first) {
        if (*first >= '1' && *first <= '9') return true;
    }
    return false;
}

}  // namespace

bool convert_decimal(const char* first, const char* last, double& value) {
    const auto length = static_cast<std::size_t>(last - first);
    if (length == 0 || length > longest_decimal_text) return false;
    // strtod also reads hexadecimal, "inf", "nan" and leading spaces, which
    // the reader never collects; refusing them keeps both paths alike.
    const bool plain = std::all_of(first, last, [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E';
    });
    if (!plain) return false;
    const CLocale locale = c_locale();
    if (!locale) return false;

    char text[longest_decimal_text + 1];
    std::copy(first, last, text);
    text[length] = '\0';
    char* end = nullptr;
    // errno is not looked at: it flags results just below the smallest
    // normal double that std::from_chars returns without complaint.
    const double converted = strtod_in(text, &end, locale);
    if (end != text + length) return false;
    if (std::isinf(converted)) return false;
    if (converted == 0 && has_nonzero_digit(first, last)) return false;
    value = converted;
    return true;
}

#else

bool convert_decimal(const char* first, const char* last, double& value) {
    double converted = 0;
    const auto result = std::from_chars(first, last, converted);
    if (result.ec != std::errc{} || result.ptr != last) return false;
    value = converted;
    return true;
}

#endif
