// The fee and interest calculator that closes each selection block.
#pragma once

#include <cstdint>

void run_fee_calculation(std::int32_t selection);
