#include "log.h"

#include "object.h"

#include <windows.h>

namespace standin {

namespace {

std::wstring log_path()
{
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"TALVORO_WEBVIEW2_STANDIN_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return path;
}

HANDLE log_file()
{
    // Opened once and never closed: the last record is written while the process ends.
    static HANDLE file = [] {
        std::wstring path = log_path();
        if (path.empty())
            return INVALID_HANDLE_VALUE;
        return CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return file;
}

} // namespace

void log_event(const char* event, nlohmann::json fields)
{
    HANDLE file = log_file();
    if (file == INVALID_HANDLE_VALUE)
        return;
    // Milliseconds since the stand-in's first record, so cases can check how far apart things happened.
    static const ULONGLONG start = GetTickCount64();
    nlohmann::json record = { { "event", event } };
    record.update(fields);
    record["ms"] = GetTickCount64() - start;
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
}

} // namespace standin

namespace standin {

void keep_script(size_t index, const std::string& text)
{
    std::wstring path = log_path();
    if (path.empty())
        return;
    path += L".script-" + std::to_wstring(index) + L".js";
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace standin
