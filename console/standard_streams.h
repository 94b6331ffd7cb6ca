// The process's standard input and output as the platform gives them. One
// backend per platform; the Windows one also turns line feeds into CR LF
// on the way out and CR LF back into line feeds on the way in.
#pragma once

#include <cstddef>

// Called once at start, before any other call here.
void start_standard_streams();

// Whether standard output is an interactive terminal (the platform's own
// answer for the handle). The POSIX backend looks once and keeps the
// answer; the Windows backend looks again at every call.
bool standard_output_is_terminal();

// Writes all `size` bytes, retrying interrupted and partial writes and
// waiting while a non-blocking stream is full. False when the platform
// refuses them; never raises a signal.
bool write_standard_output(const char* bytes, std::size_t size);

// Reads at most `size` bytes, blocking until some are there, also on a
// non-blocking stream. 0 means the end of input, and so does any error.
std::size_t read_standard_input(char* buffer, std::size_t size);
