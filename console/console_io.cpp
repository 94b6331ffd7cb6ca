// The console's start and finish for the whole run: the standard streams
// beneath both channels, and the console device the key wait may open.
#include "console/console_io.h"

#include "console/host_services.h"
#include "console/standard_streams.h"

void start_console() { start_standard_streams(); }

void finish_console() {
    flush_output();
    close_console_input();
}
