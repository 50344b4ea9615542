#include "record_file.h"

#include "object.h"

namespace standin {

namespace {

// Unix time in seconds, to the millisecond.
double unix_time()
{
    FILETIME now {};
    GetSystemTimePreciseAsFileTime(&now);
    ULONGLONG ticks = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr ULONGLONG unix_epoch = 116444736000000000ULL; // 1970-01-01 in 100 ns steps since 1601
    return double((ticks - unix_epoch) / 10000) / 1000.0;
}

} // namespace

RecordFile::RecordFile(const wchar_t* variable)
{
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(variable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    m_path = path;
    // Opened once and never closed: the last record is written while the process ends.
    m_file = CreateFileW(m_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    m_start = GetTickCount64();
}

void RecordFile::write(const char* event, nlohmann::json fields)
{
    if (m_file == INVALID_HANDLE_VALUE)
        return;
    nlohmann::json record = { { "event", event } };
    record.update(fields);
    record["ms"] = GetTickCount64() - m_start;
    record["time"] = unix_time();
    std::string line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    // Under wine two threads appending at once can write at the same offset: one line at a time.
    AcquireSRWLockExclusive(&m_writing);
    DWORD written = 0;
    WriteFile(m_file, line.data(), DWORD(line.size()), &written, nullptr);
    ReleaseSRWLockExclusive(&m_writing);
}

nlohmann::json exit_fields()
{
    return { { "live_objects", Object::live_objects() }, { "leaked_references", Object::leaked_references() },
        { "double_releases", Object::double_releases() } };
}

} // namespace standin
