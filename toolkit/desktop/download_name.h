#pragma once

// The name a downloaded file is saved under. The name comes from the server (or the page), so it is made
// into one plain file name first; then it must not replace a file the user already has.

#include "toolkit/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace tk::desktop {

// Used when nothing of the suggested name is left.
inline constexpr std::string_view fallback_download_name = "download";

// The longest file name most Linux and Windows file systems accept, in bytes.
inline constexpr size_t max_file_name_bytes = 255;

// The engine writes a download under this suffix until it is complete, so the longer name must fit too.
inline constexpr std::string_view partial_download_suffix = ".wkdownload";

// The longest name safe_file_name gives: " (9999)" and the partial suffix still fit after it.
inline constexpr size_t max_safe_name_bytes
    = max_file_name_bytes - std::string_view(" (9999)").size() - partial_download_suffix.size();

// One file name from a suggestion: only its last path component, each control character made "_" as the
// engine does (so the rest of the name survives), without leading dots (a hidden file would vanish from view)
// or trailing dots and blanks (Windows drops them), and cut to max_safe_name_bytes on a character
// boundary, keeping the extension. Never empty, never "." or "..".
[[nodiscard]] std::string safe_file_name(std::string_view suggested);

// Whether a name is taken in the destination folder; the real one asks the file system, tests pass a table.
using NameTaken = std::function<bool(std::string_view name)>;

// The first free one of "name.ext", "name (1).ext", "name (2).ext", …; the counter goes before the
// extension, and before a double one such as ".tar.gz", so the file still opens with the right program.
// Fails only when every counter up to `max_counter` is taken.
inline constexpr int max_counter = 9999;
[[nodiscard]] Result<std::string> unique_file_name(std::string_view safe_name, const NameTaken& taken);

} // namespace tk::desktop
