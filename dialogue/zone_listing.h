// The zone cost table of a selection block.
#pragma once

#include <cstdint>

// Header of `selection` (1 or 2), a blank line, one row per zone from 1 to
// `end_number`, a blank line.
void print_zone_listing(std::int32_t selection, std::int32_t end_number);
