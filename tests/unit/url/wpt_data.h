#pragma once

// The web-platform-tests URL data, read at test time from the folder the build's TALVORO_WPT_DIR
// names, and the rows we let fail, with their reasons.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tk::url::test {

// The folder that holds the data, or nullopt with the reason in `why`.
std::optional<std::filesystem::path> wpt_dir(std::string& why);

// Parses one of the files. JavaScript strings may hold lone surrogates, which the URL API turns
// into U+FFFD before parsing; JSON readers refuse them, so they become U+FFFD here first.
nlohmann::json load_wpt_json(const std::filesystem::path& file);

// Whether this Windows program runs under wine rather than on Windows (false on other systems).
bool running_under_wine();

// Under wine the platform's IDNA is wine's IdnToAscii, not Windows' own: it maps transitionally (ß → ss,
// ς → σ, joiners dropped), which the URL Standard turns off, and it refuses every non-ASCII name under
// IDN_USE_STD3_ASCII_RULES. The program does not ship for wine, so there a failing row whose host
// reaches the platform's IDNA is reported as skipped with this reason; on Windows itself every row counts.
inline constexpr std::string_view wine_idna_reason
    = "under wine: wine's IdnToAscii maps transitionally and refuses STD3 rules, unlike Windows'";

// The reason a row is allowed to fail, or nullopt. `suite` is the file name, `name` the row's
// test name as the WPT harness prints it. Under wine, failing rows with a non-ASCII host are added.
std::optional<std::string_view> exclusion_reason(std::string_view suite, std::string_view name);

// Counts for one data file, printed at the end of its test.
struct Tally {
    std::string suite;
    int run = 0;
    int passed = 0;
    int excluded = 0;
    int failed = 0;

    // Records one row. `failure` is empty when the row passed. A failing row that is not
    // excluded, and an excluded row that passes, are test failures.
    void record(const std::string& name, const std::string& failure);
    void print() const;
};

} // namespace tk::url::test
