// Windows steps of the host services: the interpreter through
// CreateProcessA, and the key wait on the console's own input device.
#include "host/host_platform.h"

#include "keys/console_keys.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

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

using host_platform::not_started;
using host_platform::StartResult;

// A name refused as too long or invalid names no file either.
StartResult start_result_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE: return StartResult::not_found;
    case ERROR_ACCESS_DENIED: return StartResult::access_denied;
    default: return StartResult::other;
    }
}

// The interpreter's first word: its name, in quotes where it holds a
// space or a tab, which would otherwise end the word. A file name holds
// no quote.
std::string command_line_of(std::string_view name, std::string_view command_text) {
    const bool quoted = name.find_first_of(" \t") != std::string_view::npos;
    std::string command_line;
    if (quoted) command_line += '"';
    command_line += name;
    if (quoted) command_line += '"';
    command_line += ' ';
    command_line += host_platform::run_switch;
    command_line += ' ';
    command_line += command_text;
    return command_line;
}

// The interpreter searches the working directory before the system's
// folders for the command it is given, unless this variable is set: a
// calc.exe planted there would run in the platform's place. Set only in
// the interpreter's environment, so that the command text and the folder
// it runs in stay as they are.
constexpr std::wstring_view no_working_directory_search = L"NoDefaultCurrentDirectoryInExePath";
constexpr std::wstring_view no_working_directory_search_entry = L"NoDefaultCurrentDirectoryInExePath=1";

// Names compare without case, as the platform sorts them; the per-drive
// entries ("=C:=C:\work") are named from their '='.
int compare_names(std::wstring_view entry, std::wstring_view name) {
    const std::wstring_view entry_name = entry.substr(0, entry.find(L'=', 1));
    return CompareStringOrdinal(entry_name.data(), static_cast<int>(entry_name.size()), name.data(),
                                static_cast<int>(name.size()), TRUE);
}

// Our own environment with the variable above added in its sorted place,
// or nothing where the interpreter can inherit ours as it is: the
// variable is set already, whatever its value, or the environment cannot
// be read. One set at run time may stand out of order, so all are looked
// through for it.
std::vector<wchar_t> interpreter_environment() {
    wchar_t* const block = GetEnvironmentStringsW();
    if (block == nullptr) return {};
    std::vector<std::wstring_view> entries;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += entries.back().size() + 1)
        entries.emplace_back(entry);
    std::vector<wchar_t> environment;
    const auto set_already = [](std::wstring_view entry) {
        return compare_names(entry, no_working_directory_search) == CSTR_EQUAL;
    };
    if (std::none_of(entries.begin(), entries.end(), set_already)) {
        const auto place = std::find_if(entries.begin(), entries.end(), [](std::wstring_view entry) {
            return compare_names(entry, no_working_directory_search) == CSTR_GREATER_THAN;
        });
        entries.insert(place, no_working_directory_search_entry);
        for (const std::wstring_view entry : entries) {
            environment.insert(environment.end(), entry.begin(), entry.end());
            environment.push_back(L'\0');
        }
        environment.push_back(L'\0');
    }
    FreeEnvironmentStringsW(block);
    return environment;
}

// --- Key wait ------------------------------------------------------------

HANDLE console_handle = INVALID_HANDLE_VALUE;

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

}  // namespace

namespace host_platform {

std::optional<std::string> environment_value(const char* name) {
    const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string value(needed, '\0');
    const DWORD length = GetEnvironmentVariableA(name, value.data(), needed);
    if (length == 0 || length >= needed) return std::nullopt;
    value.resize(length);
    return value;
}

PathStyle search_path_style() { return PathStyle::windows; }

std::vector<std::string> directories_before_search_path() {
    char system_directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system_directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return {std::string(system_directory, length)};
}

std::string file_in_directory(std::string_view directory, std::string_view name) {
    std::string file{directory};
    if (!file.empty() && file.back() != '\\' && file.back() != '/') file += '\\';
    file += name;
    return file;
}

// CreateProcessA refuses a directory as access denied.
StartResult check_start(const std::string& file) {
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return start_result_of(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return StartResult::access_denied;
    return StartResult::startable;
}

// In this console, with the standard handles inherited; `file` is a path,
// never searched for.
Start start_and_wait(const std::string& file, std::string_view name, std::string_view command_text) {
    std::string command_line = command_line_of(name, command_text);
    std::vector<wchar_t> environment = interpreter_environment();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(file.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        environment.empty() ? nullptr : environment.data(), nullptr, &startup, &process))
        return {start_result_of(GetLastError()), not_started};
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const std::int32_t exit_status =
        GetExitCodeProcess(process.hProcess, &code) ? static_cast<std::int32_t>(code) : not_started;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {StartResult::started, exit_status};
}

bool open_console_device() {
    console_handle = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    return console_handle != INVALID_HANDLE_VALUE;
}

std::optional<KeyCodes> read_console_key() {
    const ConsoleModeGuard mode(console_handle);
    if (!mode.active()) return std::nullopt;
    for (;;) {
        INPUT_RECORD record;
        DWORD count = 0;
        if (!ReadConsoleInputA(console_handle, &record, 1, &count) || count == 0) return std::nullopt;
        if (const std::optional<KeyCodes> codes = decode_console_event(to_console_event(record)))
            return codes;
    }
}

void close_console_device() {
    CloseHandle(console_handle);
    console_handle = INVALID_HANDLE_VALUE;
}

}  // namespace host_platform
