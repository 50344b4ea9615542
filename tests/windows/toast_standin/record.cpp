#include "tests/windows/toast_standin/record.h"

#include "tests/windows/standin/record_file.h"

#include <cstdio>
#include <optional>

namespace toast_standin {

namespace {

std::wstring variable(const wchar_t* name)
{
    wchar_t value[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    // A value that does not fit counts as unset. With room for 260 characters, one of 259 fits and
    // returns 259; one of 260 returns 261, the size needed, and leaves the buffer unusable.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return value;
}

std::optional<std::string> read_whole(const std::wstring& path)
{
    // Sharing reading, writing and deletion lets a test rewrite or replace the file while it is
    // open here.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    bool ok = true;
    // A successful read of zero bytes is the end of the file. A failed read drops what was
    // gathered, so half a file is never parsed.
    while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    if (!ok)
        return std::nullopt;
    return text;
}

std::string hex(HRESULT result)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

} // namespace

void record(const char* event, nlohmann::json fields)
{
    static auto* file = new standin::RecordFile(L"TALVORO_TOAST_STANDIN_LOG"); // used while the process ends
    // `fields` must be a JSON object or null, since a key is set on it here.
    fields["thread"] = GetCurrentThreadId();
    file->write(event, std::move(fields));
}

HRESULT refuse(const char* step, const std::string& runtime_class, HRESULT result, const std::string& reason)
{
    record(
        "refused", { { "step", step }, { "class", runtime_class }, { "hresult", hex(result) }, { "reason", reason } });
    return result;
}

Control control()
{
    Control wanted;
    std::wstring path = variable(L"TALVORO_TOAST_STANDIN");
    if (path.empty())
        return wanted;
    std::optional<std::string> text = read_whole(path);
    if (!text)
        return wanted;
    // The last argument turns exceptions off: malformed text gives a discarded value, which is no
    // object and so ends in `wrong` below.
    nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
    // Unreadable is no failure; a test that wrote something it did not mean learns it from the record.
    auto wrong = [&](const std::string& why) {
        record("control-error", { { "message", why } });
        // A fresh Control, so one bad entry cancels the others: a valid "fail" has no effect
        // beside a bad "hang_ms".
        return Control {};
    };
    if (!value.is_object())
        return wrong("the control file holds no JSON object");
    if (auto fail = value.find("fail"); fail != value.end() && !fail->is_null()) {
        const std::string name = fail->is_string() ? fail->get<std::string>() : std::string();
        if (name == "class-missing")
            wanted.fail = Failure::ClassMissing;
        else if (name == "create-notifier")
            wanted.fail = Failure::CreateNotifier;
        else if (name == "show")
            wanted.fail = Failure::Show;
        else if (name == "show-hang")
            wanted.fail = Failure::ShowHang;
        else
            return wrong("unknown \"fail\": " + fail->dump());
    }
    if (auto hang = value.find("hang_ms"); hang != value.end()) {
        // Negative numbers, fractions and strings are refused. So is INFINITE, 4294967295, and
        // anything above it: it would make Sleep wait forever, and larger values would not fit a
        // DWORD.
        if (!hang->is_number_unsigned() || hang->get<unsigned long long>() >= INFINITE)
            return wrong("\"hang_ms\" is not a number of milliseconds: " + hang->dump());
        wanted.hang_ms = DWORD(hang->get<unsigned long long>());
    }
    return wanted;
}

} // namespace toast_standin
