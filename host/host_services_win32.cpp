// Windows host services: the command interpreter through CreateProcessA,
// and the key wait on the console's own input device.
#include "host/host_services.h"

#include "host/search_path.h"
#include "keys/console_keys.h"

#include <windows.h>

#include <atomic>
#include <string>

// The decoder keeps its own copies of the platform's constants.
static_assert(control_right_alt == RIGHT_ALT_PRESSED && control_left_alt == LEFT_ALT_PRESSED &&
              control_right_ctrl == RIGHT_CTRL_PRESSED && control_left_ctrl == LEFT_CTRL_PRESSED &&
              control_shift == SHIFT_PRESSED && control_num_lock == NUMLOCK_ON &&
              control_scroll_lock == SCROLLLOCK_ON && control_caps_lock == CAPSLOCK_ON &&
              control_enhanced_key == ENHANCED_KEY);
static_assert(virtual_key_return == VK_RETURN && virtual_key_page_up == VK_PRIOR &&
              virtual_key_page_down == VK_NEXT && virtual_key_end == VK_END && virtual_key_home == VK_HOME &&
              virtual_key_left == VK_LEFT && virtual_key_up == VK_UP && virtual_key_right == VK_RIGHT &&
              virtual_key_down == VK_DOWN && virtual_key_insert == VK_INSERT &&
              virtual_key_delete == VK_DELETE && virtual_key_divide == VK_DIVIDE && virtual_key_f1 == VK_F1 &&
              virtual_key_f12 == VK_F12);

namespace {

// --- Command interpreter -------------------------------------------------

constexpr const char* interpreter_variable = "COMSPEC";
constexpr const char* default_interpreter = "cmd.exe";

// An environment value, or nothing when the variable is not set.
bool get_environment(const char* name, std::string& value) {
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return false;
    value.assign(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    if (length == 0 || length >= needed) return false;
    value.resize(length);
    return true;
}

enum class StartResult { started, not_found, access_denied, failed };

// Starts `application` (a path, never searched for) with `command_line`
// in this console, with the standard handles inherited, and waits for it.
StartResult start_and_wait(const std::string& application, std::string command_line,
                           std::int32_t& exit_status) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return StartResult::not_found;
        if (error == ERROR_ACCESS_DENIED) return StartResult::access_denied;
        return StartResult::failed;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    exit_status = GetExitCodeProcess(process.hProcess, &code) ? static_cast<std::int32_t>(code) : -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return StartResult::started;
}

std::string joined_path(std::string directory, const char* file) {
    if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '\\';
    return directory + file;
}

// A file there, and no directory: a miss along PATH costs a look at the
// file, not a process start.
bool is_program_file(const std::string& file) {
    const DWORD attributes = GetFileAttributesA(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The default interpreter is looked for in the system directory and then
// in the absolute directories along PATH, never under the current
// directory, where any file of that name could have been planted. The
// command line still names it by its bare name.
std::int32_t run_default_interpreter(const std::string& command_line) {
    std::int32_t exit_status = -1;
    char system_directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system_directory, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        const StartResult result =
            start_and_wait(joined_path(system_directory, default_interpreter), command_line, exit_status);
        if (result != StartResult::not_found) return result == StartResult::started ? exit_status : -1;
    }
    std::string path;
    if (!get_environment("PATH", path)) return -1;
    for (const std::string_view directory : search_directories(path, PathStyle::windows)) {
        const std::string file = joined_path(std::string(directory), default_interpreter);
        if (!is_program_file(file)) continue;
        const StartResult result = start_and_wait(file, command_line, exit_status);
        if (result != StartResult::not_found) return result == StartResult::started ? exit_status : -1;
    }
    return -1;
}

// --- Key wait ------------------------------------------------------------

enum class DeviceState { not_opened, open, failed };

struct ConsoleInput {
    DeviceState state = DeviceState::not_opened;
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::int32_t pending_code = -1;
};

ConsoleInput console_input;

ConsoleEvent to_console_event(const INPUT_RECORD& record) {
    ConsoleEvent event{ConsoleEventKind::focus, false, 0, 0, 0, 0};
    switch (record.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        event.kind = ConsoleEventKind::key;
        event.key_down = key.bKeyDown != 0;
        event.virtual_key = key.wVirtualKeyCode;
        event.scan_code = key.wVirtualScanCode;
        event.character = static_cast<unsigned char>(key.uChar.AsciiChar);
        event.control_state = key.dwControlKeyState;
        break;
    }
    case MOUSE_EVENT: event.kind = ConsoleEventKind::mouse; break;
    case WINDOW_BUFFER_SIZE_EVENT: event.kind = ConsoleEventKind::window_size; break;
    case MENU_EVENT: event.kind = ConsoleEventKind::menu; break;
    default: break;
    }
    return event;
}

// What the control handler needs to give the console its mode back. It
// runs on a thread of its own; both values are written before
// `console_mode_armed` is set.
HANDLE console_mode_handle = INVALID_HANDLE_VALUE;
DWORD console_mode_saved = 0;
std::atomic<bool> console_mode_armed{false};

// Ctrl+Break, and the console closing, still end the program during the
// wait: the mode comes back first. FALSE hands the event on, in the end
// to the default handler, which ends the process.
BOOL WINAPI restore_on_control_event(DWORD) {
    if (console_mode_armed.load(std::memory_order_acquire)) {
        SetConsoleMode(console_mode_handle, console_mode_saved);
    }
    return FALSE;
}

// Input mode 0 for the length of one wait: no line editing, no echo,
// Ctrl+C an ordinary key, no mouse or window events. Restores only what it
// changed, also when a control event ends the program meanwhile.
class ConsoleModeGuard {
public:
    explicit ConsoleModeGuard(HANDLE handle) : handle_(handle) {
        if (!GetConsoleMode(handle_, &saved_)) return;
        active_ = true;
        console_mode_handle = handle_;
        console_mode_saved = saved_;
        handler_ = SetConsoleCtrlHandler(restore_on_control_event, TRUE) != 0;
        changed_ = SetConsoleMode(handle_, 0) != 0;
        console_mode_armed.store(changed_, std::memory_order_release);
    }

    ~ConsoleModeGuard() {
        if (changed_) SetConsoleMode(handle_, saved_);
        console_mode_armed.store(false, std::memory_order_release);
        if (handler_) SetConsoleCtrlHandler(restore_on_control_event, FALSE);
    }

    ConsoleModeGuard(const ConsoleModeGuard&) = delete;
    ConsoleModeGuard& operator=(const ConsoleModeGuard&) = delete;

    // The device is a console (its mode could be read).
    bool active() const { return active_; }

private:
    HANDLE handle_;
    DWORD saved_ = 0;
    bool handler_ = false;
    bool active_ = false;
    bool changed_ = false;
};

bool open_console_input() {
    if (console_input.state == DeviceState::not_opened) {
        console_input.handle =
            CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr);
        console_input.state =
            console_input.handle == INVALID_HANDLE_VALUE ? DeviceState::failed : DeviceState::open;
    }
    return console_input.state == DeviceState::open;
}

}  // namespace

std::int32_t run_command(std::string_view command_text) {
    const std::string text(command_text);
    std::string interpreter;
    if (get_environment(interpreter_variable, interpreter) && !interpreter.empty()) {
        std::int32_t exit_status = -1;
        switch (start_and_wait(interpreter, interpreter + " /c " + text, exit_status)) {
        case StartResult::started: return exit_status;
        case StartResult::failed: return -1;
        // A missing or forbidden file: the default interpreter stands in.
        case StartResult::not_found:
        case StartResult::access_denied: break;
        }
    }
    return run_default_interpreter(std::string(default_interpreter) + " /c " + text);
}

std::int32_t wait_for_key() {
    if (console_input.pending_code >= 0) {
        const std::int32_t code = console_input.pending_code;
        console_input.pending_code = -1;
        return code;
    }
    if (!open_console_input()) return -1;

    const ConsoleModeGuard mode(console_input.handle);
    if (!mode.active()) return -1;

    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(console_input.handle, &record, 1, &count) || count == 0) return -1;
        const std::optional<KeyCodes> codes = decode_console_event(to_console_event(record));
        if (!codes) continue;
        if (codes->second) console_input.pending_code = *codes->second;
        return codes->first;
    }
}

void close_console_input() {
    if (console_input.state == DeviceState::open) CloseHandle(console_input.handle);
    console_input = ConsoleInput{};
}
