#pragma once

// Facts about the running system and this process, each asked of Windows where it is needed.

#include <optional>
#include <string>
#include <string_view>

namespace tk::win32 {

// The full path of this executable; nullopt when Windows cannot tell (the error is then in GetLastError).
[[nodiscard]] std::optional<std::wstring> executable_path();
// The folder that holds this executable, without a trailing separator.
[[nodiscard]] std::optional<std::wstring> executable_folder();

// Whether a file (not a folder) exists at a UTF-8 path.
[[nodiscard]] bool file_exists(std::string_view utf8_path);

// %LOCALAPPDATA% as the shell knows it (FOLDERID_LocalAppData).
[[nodiscard]] std::optional<std::wstring> local_app_data_folder();

// The value of an environment variable; nullopt when it is not set.
[[nodiscard]] std::optional<std::wstring> environment_variable(const wchar_t* name);

// The real major version of Windows (10 on Windows 10 and 11). GetVersionEx reports what the manifest
// declares support for, so the kernel's own RtlGetVersion is asked.
[[nodiscard]] unsigned windows_major_version();

// The system's text for a Win32 error code or an HRESULT, in English where the system has it, with the
// number in hexadecimal after it.
[[nodiscard]] std::string error_text(long code);

} // namespace tk::win32
