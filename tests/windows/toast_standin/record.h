#pragma once

// What the toast stand-in records and how a test steers it.
//
// Records: one JSON object a line, appended to the file that TALVORO_TOAST_STANDIN_LOG names (nothing is
// written when it is unset). Each line is written whole with one WriteFile, so a test may read the file
// while the program runs. Every record carries "event", "ms" (since the stand-in's first record), "time"
// (Unix seconds, to compare with a Linux process's clock) and "thread".
//
// Control: TALVORO_TOAST_STANDIN names a JSON file {"fail": ..., "hang_ms": N}, read again at every step so
// a test may rewrite it while the program runs; a missing or unreadable file means no failure.

#include <nlohmann/json.hpp>

#include <windows.h>

#include <string>

namespace toast_standin {

void record(const char* event, nlohmann::json fields = nlohmann::json::object());

// A failure that the stand-in gives: recorded as "refused", returned as `result`.
HRESULT refuse(const char* step, const std::string& runtime_class, HRESULT result, const std::string& reason);

enum class Failure { None, ClassMissing, CreateNotifier, Show, ShowHang };

struct Control {
    Failure fail = Failure::None;
    DWORD hang_ms = 10000;
};

Control control();

} // namespace toast_standin
