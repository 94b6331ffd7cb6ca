// The platform steps under host_services.cpp, which holds the policy: the
// order of the starts, which failures go on, the device state and the
// pending code. Each platform's file defines these, with no policy of its own.
// Private to host/.
#pragma once

#include "host/search_path.h"
#include "keys/pc_keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host_platform {

inline constexpr std::int32_t not_started = -1;
inline constexpr std::int32_t no_input = -1;
// Put between the interpreter's name and the command text.
inline constexpr const char* run_switch = "/c";

// What stood in a start's way, in the platform's own terms mapped to these.
// `startable` is a look's answer (nothing seen in the way), `started` a
// start's.
enum class StartResult { startable, started, not_found, access_denied, other };

struct Start {
    StartResult result;
    std::int32_t exit_status;  // started only
};

// An environment value as the program was given it; nothing when unset.
std::optional<std::string> environment_value(const char* name);

// How PATH is written here, and the directories looked in before it for
// the fallback interpreter (the system's own, where there is one).
PathStyle search_path_style();
std::vector<std::string> directories_before_search_path();
std::string file_in_directory(std::string_view directory, std::string_view name);

// What a start of `file` would meet, as far as a look at the file tells:
// `startable` when nothing is seen in its way. A miss then costs a look, not
// a process start.
StartResult check_start(const std::string& file);

// Starts `file` with the words `name`, the run switch and `command_text`
// and waits for it.
Start start_and_wait(const std::string& file, std::string_view name, std::string_view command_text);

// The console's own input device, kept open from the first wait on.
bool open_console_device();
// One press that ends the wait, read with echo and line editing off and
// the device's mode given back; nothing when the console gives no input.
std::optional<KeyCodes> read_console_key();
void close_console_device();

}  // namespace host_platform
