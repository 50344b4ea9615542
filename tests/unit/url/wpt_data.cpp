#include "wpt_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace tk::url::test {

std::optional<std::filesystem::path> wpt_dir(std::string& why)
{
    std::filesystem::path dir = TALVORO_WPT_DIR;
    if (!std::filesystem::is_directory(dir)) {
        why = "no URL test data at " + dir.string() + " (configure with -DTALVORO_WPT_DIR=<folder>)";
        return std::nullopt;
    }
    return dir;
}

namespace {

unsigned hex4(std::string_view s)
{
    unsigned v = 0;
    for (char c : s) {
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= static_cast<unsigned>(c - '0');
        else
            v |= static_cast<unsigned>((c | 0x20) - 'a' + 10);
    }
    return v;
}

bool is_escape(std::string_view text, std::size_t i)
{
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u')
        return false;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        if (!std::isxdigit(static_cast<unsigned char>(text[k])))
            return false;
    }
    return true;
}

std::string replace_lone_surrogates(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
            out.append(text.substr(i, 2)); // some other escape, e.g. "\\u0041" stays literal
            i += 2;
            continue;
        }
        if (!is_escape(text, i)) {
            out += text[i++];
            continue;
        }
        unsigned unit = hex4(text.substr(i + 2, 4));
        if (unit >= 0xD800 && unit <= 0xDBFF && is_escape(text, i + 6)) {
            unsigned low = hex4(text.substr(i + 8, 4));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF)
            out += "\\ufffd";
        else
            out.append(text.substr(i, 6));
        i += 6;
    }
    return out;
}

// The one exclusion list: every WPT row we let fail, with its reason. Keys are
// "<file>|<row name>".
const std::vector<std::pair<std::string_view, std::string_view>>& exclusions()
{
    // Unicode 17.0 added CJK Unified Ideographs Extension J (U+32931 and U+32B9A are used here);
    // the platform's UTS #46 data (ICU 72, Unicode 15.0) holds them as unassigned, so they are
    // refused, which is the safe direction. They pass once the platform has Unicode 17 data.
    static constexpr std::string_view unicode17
        = "a CJK Extension J ideograph (Unicode 17.0) is unassigned in the platform's UTS #46 data";
    static const std::vector<std::pair<std::string_view, std::string_view>> list = {
        { "IdnaTestV2.json|ToASCII(\"\U00032931"
          "20.\u97F3.\uA866"
          "1.\") A4_2 (ignored)",
            unicode17 },
        { "IdnaTestV2.json|ToASCII(\"\U00032B9A"
          "9\uA369\u17D3.ss\")",
            unicode17 },
        { "IdnaTestV2.json|ToASCII(\"\U00032B9A"
          "9\uA369\u17D3.SS\")",
            unicode17 },
    };
    return list;
}

// Whether a row's input holds a host that the platform's IDNA maps: a non-ASCII code point, raw or
// percent-encoded (hosts are percent-decoded before the mapping). ASCII names never reach it.
bool reaches_platform_idna(std::string_view name)
{
    auto is_high_hex
        = [](char c) { return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return true;
        if (name[i] == '%' && i + 2 < name.size() && is_high_hex(name[i + 1])
            && std::isxdigit(static_cast<unsigned char>(name[i + 2])))
            return true;
    }
    return false;
}

std::optional<std::string_view> find_reason(const std::vector<std::pair<std::string_view, std::string_view>>& list,
    std::string_view suite, std::string_view name)
{
    for (const auto& [key, reason] : list) {
        auto bar = key.find('|');
        if (key.substr(0, bar) == suite && key.substr(bar + 1) == name)
            return reason;
    }
    return std::nullopt;
}

} // namespace

bool running_under_wine()
{
#ifdef _WIN32
    // Wine's ntdll exports its version; Windows' ntdll has no such function.
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
#else
    return false;
#endif
}

nlohmann::json load_wpt_json(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return nlohmann::json::parse(replace_lone_surrogates(text));
}

std::optional<std::string_view> exclusion_reason(std::string_view suite, std::string_view name)
{
    if (auto reason = find_reason(exclusions(), suite, name))
        return reason;
    if (running_under_wine() && reaches_platform_idna(name))
        return wine_idna_reason;
    return std::nullopt;
}

void Tally::record(const std::string& name, const std::string& failure)
{
    ++run;
    auto reason = exclusion_reason(suite, name);
    if (failure.empty()) {
        ++passed;
        // Under wine the rule covers every row that reaches the platform's IDNA, and many still pass.
        if (reason && reason != wine_idna_reason)
            ADD_FAILURE() << suite << ": excluded row passes now, drop it from the list: " << name;
        return;
    }
    if (reason) {
        ++excluded;
        // Not GoogleTest's own "[  SKIPPED ]" mark: CTest would take the whole case for skipped.
        std::cout << "[ skipped  ] " << suite << ": " << name << " (" << *reason << ")\n";
        return;
    }
    ++failed;
    ADD_FAILURE() << suite << ": " << name << "\n" << failure;
}

void Tally::print() const
{
    std::cout << "[ counts   ] " << suite << ": run " << run << ", passed " << passed << ", excluded " << excluded
              << ", failed " << failed << "\n";
}

} // namespace tk::url::test
