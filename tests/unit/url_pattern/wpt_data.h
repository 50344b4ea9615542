#pragma once

// Reading the web-platform-tests URL Pattern data at test time, from the folder the build's
// TALVORO_WPT_DIR names. The data is never copied here.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace tk::url::pattern::test {

// The path of `file` in the data folder, or nullopt with the reason in `why`.
std::optional<std::filesystem::path> wpt_file(const std::string& file, std::string& why);

// Parses a data file. JavaScript strings may hold lone surrogates, which WebIDL's USVString
// conversion turns into U+FFFD before URLPattern sees them; JSON readers refuse them, so they
// become U+FFFD here first.
nlohmann::json load_wpt_json(const std::filesystem::path& file);

} // namespace tk::url::pattern::test
