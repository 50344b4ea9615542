#pragma once

// A JSON-lines file of records, named by an environment variable (nothing is written when it is unset),
// appended to one whole line at a time from any thread, so a test may read it while the program runs.
// Every record gets "ms" (milliseconds since the file's first record, to see how far apart things
// happened) and "time" (Unix time in seconds, to set it beside what Linux processes logged).

#include <nlohmann/json.hpp>

#include <windows.h>

#include <string>

namespace standin {

class RecordFile {
public:
    explicit RecordFile(const wchar_t* variable);
    // The file's Windows path; empty when the variable is unset.
    const std::wstring& path() const { return m_path; }
    void write(const char* event, nlohmann::json fields);

private:
    std::wstring m_path;
    HANDLE m_file = INVALID_HANDLE_VALUE;
    ULONGLONG m_start = 0;
    SRWLOCK m_writing = SRWLOCK_INIT;
};

// The exit record's fields: what is still live or was released once too often when the process ends.
nlohmann::json exit_fields();

} // namespace standin
