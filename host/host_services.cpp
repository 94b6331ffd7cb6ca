// The host services' policy, the same on every platform: which interpreter
// is tried in what order and which failures give way to the next, and the
// key wait's device state and pending code. host_platform.h has the steps.
#include "host/host_services.h"

#include "host/host_platform.h"
#include "host/search_path.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using host_platform::no_input;
using host_platform::not_started;
using host_platform::Start;
using host_platform::StartResult;

// --- Interpreter launch ----------------------------------------------------

constexpr const char* interpreter_variable = "COMSPEC";
constexpr const char* search_path_variable = "PATH";
constexpr const char* fallback_interpreter = "cmd.exe";

// Starts a file that the look found there. One that then "is not found"
// lacks a part of its own (a #! interpreter, say): no missing file, so
// nothing to give way on.
Start start_existing_file(const std::string& file, std::string_view name, std::string_view command_text) {
    Start start = host_platform::start_and_wait(file, name, command_text);
    if (start.result == StartResult::not_found) start.result = StartResult::other;
    return start;
}

// Only a missing or forbidden COMSPEC gives way to the fallback: any other
// cause would also stop the fallback, or hide a fault worth seeing.
bool gives_way_to_fallback(StartResult result) {
    return result == StartResult::not_found || result == StartResult::access_denied;
}

// The fallback by its bare name: in the platform's own directories, then in
// the absolute ones of PATH, never under the working directory, where
// anyone could have planted a file of that name. A candidate the look
// rules out, or whose start finds no file, is passed over; one that fails
// to start for any other cause ends the search.
std::int32_t run_fallback(std::string_view command_text) {
    std::vector<std::string> directories = host_platform::directories_before_search_path();
    const std::optional<std::string> search_path = host_platform::environment_value(search_path_variable);
    if (search_path) {
        for (const std::string_view directory :
             search_directories(*search_path, host_platform::search_path_style()))
            directories.emplace_back(directory);
    }
    for (const std::string& directory : directories) {
        const std::string file = host_platform::file_in_directory(directory, fallback_interpreter);
        if (host_platform::check_start(file) != StartResult::startable) continue;
        const Start start = host_platform::start_and_wait(file, fallback_interpreter, command_text);
        if (start.result == StartResult::not_found) continue;
        return start.result == StartResult::started ? start.exit_status : not_started;
    }
    return not_started;
}

// --- Key wait --------------------------------------------------------------

enum class DeviceState { not_opened, open, failed };

struct ConsoleInput {
    DeviceState state = DeviceState::not_opened;
    std::optional<std::uint8_t> pending_code;
};

ConsoleInput console_input;

}  // namespace

std::int32_t run_command(std::string_view command_text) {
    const std::optional<std::string> interpreter = host_platform::environment_value(interpreter_variable);
    if (interpreter) {
        const PathStyle style = host_platform::search_path_style();
        const std::string file{unquoted(*interpreter, style)};
        // A relative name would be looked up under the working directory,
        // where anyone could have planted a file of that name: it names none.
        const StartResult seen =
            is_absolute_path(file, style) ? host_platform::check_start(file) : StartResult::not_found;
        const Start start = seen == StartResult::startable ? start_existing_file(file, file, command_text)
                                                           : Start{seen, not_started};
        if (start.result == StartResult::started) return start.exit_status;
        if (!gives_way_to_fallback(start.result)) return not_started;
    }
    return run_fallback(command_text);
}

std::int32_t wait_for_key() {
    if (console_input.pending_code) {
        const std::uint8_t code = *console_input.pending_code;
        console_input.pending_code.reset();
        return code;
    }
    if (console_input.state == DeviceState::not_opened)
        console_input.state = host_platform::open_console_device() ? DeviceState::open : DeviceState::failed;
    if (console_input.state != DeviceState::open) return no_input;
    const std::optional<KeyCodes> codes = host_platform::read_console_key();
    if (!codes) return no_input;
    console_input.pending_code = codes->second;
    return codes->first;
}

void close_console_input() {
    if (console_input.state == DeviceState::open) host_platform::close_console_device();
    console_input.state = DeviceState::not_opened;
}
