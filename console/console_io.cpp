// The console channel's start and finish for the whole run: the standard
// streams beneath both of its halves.
#include "console/console_io.h"

#include "console/standard_streams.h"

void start_console() { start_standard_streams(); }

void finish_console() { flush_output(); }
