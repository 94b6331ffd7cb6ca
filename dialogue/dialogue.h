// The program's fixed script, from the opening banner to the key wait.
#pragma once

#include <cstdint>

std::int32_t run_dialogue();
void print_opening_banner();
void print_closing_notes();
