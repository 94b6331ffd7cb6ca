// The two services of the host platform: the command interpreter and the
// single-key wait at the console. No platform types cross this header.
#pragma once

#include <cstdint>
#include <string_view>

// Starts the command interpreter with "/c" and `command_text`, waits for it
// and returns its exit status, or -1 when no interpreter could be started.
// Flushes nothing: callers have just ended a line.
std::int32_t run_command(std::string_view command_text);

// Waits for one key press at the console itself, whatever standard input
// is, without echo and without Enter. Returns the key's code (0 to 255, the
// first of a two-code key), or -1 when the console gives no input.
std::int32_t wait_for_key();

// End of run: the console input device, if a wait opened it, is closed.
void close_console_input();
