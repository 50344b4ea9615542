#include "toolkit/notify/notify_identity.h"

#include <optional>
#include <string>

namespace tk::notify {

namespace {

constexpr std::string_view separators = "/\\";
constexpr std::string_view build_tree_marker = "CMakeCache.txt";

// The executable's folder and this many ancestors above it are searched for the marker.
constexpr int ancestor_levels = 2;

// A folder as a path without trailing separators, and the separator that followed it, used again
// when a name is appended.
struct Folder {
    std::string_view path;
    char separator;
};

// The folder part of a path, or nothing when the path has none: "/x" gives "" (the root), "C:\x.exe"
// gives "C:", "a//b" gives "a".
[[nodiscard]] std::optional<Folder> parent_folder(std::string_view path)
{
    const auto last = path.find_last_of(separators);
    if (last == std::string_view::npos) {
        return std::nullopt;
    }
    const auto end = path.find_last_not_of(separators, last);
    return Folder { end == std::string_view::npos ? std::string_view {} : path.substr(0, end + 1), path[last] };
}

} // namespace

ExecutableLocation locate_executable(std::string_view executable_path, const FileExists& file_exists)
{
    auto folder = parent_folder(executable_path);
    for (int level = 0; folder && level <= ancestor_levels; ++level) {
        std::string candidate { folder->path };
        candidate += folder->separator;
        candidate += build_tree_marker;
        if (file_exists(candidate)) {
            return ExecutableLocation::BuildTree;
        }
        folder = folder->path.empty() ? std::nullopt : parent_folder(folder->path);
    }
    return ExecutableLocation::Elsewhere;
}

std::string_view notification_identity(ExecutableLocation location, std::string_view application_identifier)
{
    return location == ExecutableLocation::BuildTree ? powershell_app_user_model_id : application_identifier;
}

} // namespace tk::notify
