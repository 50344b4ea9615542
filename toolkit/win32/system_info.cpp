/*
 * Each function asks Win32 afresh and caches nothing, so they can be called in any order. Failures
 * come back as nullopt, false or 0, while error_text falls back to the bare number. Paths are
 * returned as UTF-16, but file_exists takes UTF-8 and converts it with to_wide.
 */
#include "toolkit/win32/system_info.h"

#include "toolkit/win32/text.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

namespace tk::win32 {

std::optional<std::wstring> executable_path()
{
    // The path can exceed MAX_PATH; GetModuleFileNameW truncates silently, so grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return std::nullopt;
        // A truncated call returns the buffer size itself, so only a smaller length proves that
        // the path fitted: 259 characters at most in the first buffer of 260.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // Doubling from 260 ends at 33280, which is still tried before giving up.
        if (path.size() >= 32768)
            return std::nullopt;
        path.resize(path.size() * 2);
    }
}

std::optional<std::wstring> executable_folder()
{
    auto path = executable_path();
    if (!path)
        return std::nullopt;
    size_t cut = path->find_last_of(L"\\/");
    if (cut == std::wstring::npos)
        return std::nullopt;
    return path->substr(0, cut);
}

bool file_exists(std::string_view utf8_path)
{
    DWORD attributes = GetFileAttributesW(to_wide(utf8_path).c_str());
    // Attributes that cannot be read, for whatever reason, count as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::wstring> local_app_data_folder()
{
    PWSTR folder = nullptr;
    HRESULT result = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
    std::optional<std::wstring> path;
    if (SUCCEEDED(result) && folder)
        path = folder;
    // Freed on failure too: the function may allocate either way.
    CoTaskMemFree(folder);
    return path;
}

std::optional<std::wstring> environment_variable(const wchar_t* name)
{
    // This size includes the terminating null, the later length does not: "abc" gives 4, then 3.
    DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // A variable that is set but empty ends here as nullopt, like an unset one; a length of `size`
    // or more means the value grew between the two calls.
    if (length == 0 || length >= size)
        return std::nullopt;
    value.resize(length);
    return value;
}

unsigned windows_major_version()
{
    using RtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto get_version = reinterpret_cast<RtlGetVersion>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW info {};
    // RtlGetVersion needs the structure's size filled in beforehand.
    info.dwOSVersionInfoSize = sizeof(info);
    if (get_version && get_version(&info) == 0)
        return unsigned(info.dwMajorVersion);
    return 0;
}

std::string error_text(long code)
{
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        DWORD(code), MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Without an English text, language 0 lets the system pick one it has.
    if (length == 0)
        length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            DWORD(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Copied before LocalFree releases the system's buffer.
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    // System messages usually end in a full stop and a line break; without them the number can
    // follow on the same line, as in "Access is denied (0x00000005)".
    while (
        !text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    char number[16];
    std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(code));
    return text.empty() ? std::string(number) : to_utf8(text) + " (" + number + ")";
}

} // namespace tk::win32
