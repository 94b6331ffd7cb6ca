// The listing's rows on their own, for tests: the top of the range can be
// checked without writing two billion rows. The program uses zone_listing.h.
#pragma once

#include <cstdint>

#include "dialogue/zone_listing.h"

// Rows of zones `first` to `last` inclusive.
void print_zone_rows(std::int32_t first, std::int32_t last);
