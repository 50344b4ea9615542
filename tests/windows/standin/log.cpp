#include "log.h"

#include "object.h"

#include <windows.h>

namespace standin {

namespace {

HANDLE log_file()
{
    // Opened once and never closed: the last record is written while the process ends.
    static HANDLE file = [] {
        wchar_t path[MAX_PATH];
        DWORD length = GetEnvironmentVariableW(L"TALVORO_WEBVIEW2_STANDIN_LOG", path, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return INVALID_HANDLE_VALUE;
        return CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }();
    return file;
}

} // namespace

void log_event(const char* event, nlohmann::json fields)
{
    HANDLE file = log_file();
    if (file == INVALID_HANDLE_VALUE)
        return;
    nlohmann::json record = { { "event", event } };
    record.update(fields);
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
}

} // namespace standin
