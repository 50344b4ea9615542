/*
 * Sends every event to one RecordFile made on first use, and stores script texts in separate files
 * named after that record's path, so without a path no script is kept.
 */
#include "log.h"

#include "record_file.h"

#include <windows.h>

namespace standin {

namespace {

RecordFile& records()
{
    static auto* file = new RecordFile(L"TALVORO_WEBVIEW2_STANDIN_LOG"); // used while the process ends
    return *file;
}

} // namespace

void log_event(const char* event, nlohmann::json fields)
{
    records().write(event, std::move(fields));
}

void keep_script(size_t index, const std::string& text)
{
    std::wstring path = records().path();
    if (path.empty())
        return;
    path += L".script-" + std::to_wstring(index) + L".js";
    // An existing file of that name is replaced, and others may read it meanwhile.
    HANDLE file = CreateFileW(
        path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace standin
