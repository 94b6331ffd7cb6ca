// Hooks into the console channel for tests and fuzzers: in-memory sinks and
// sources in place of the standard streams, the channels' states, and the
// number texts on their own. The program itself uses console_io.h only.
#pragma once

#include <string_view>

#include "console/channel.h"
#include "console/console_io.h"
#include "console/number_texts.h"

// Both channels start on the process's standard streams. Swapping resets
// the channel's buffer and state to a fresh start; output still pending
// for the old sink is dropped, not handed over.
void use_output_sink(OutputSink sink);
void use_input_source(InputSource source);
// Back to the standard streams as at start: the first write settles the
// channel's mode anew from standard_output_is_terminal().
void use_standard_output();
void use_standard_input();

InputState input_state();
// Input taken from the source but not yet consumed: where the next read
// starts. Valid until the next read.
std::string_view buffered_input();
