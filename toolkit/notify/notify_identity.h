#pragma once

// Which AppUserModelID a toast is sent under. Windows shows a toast only for an identity it knows (one
// with a Start-menu shortcut). An installed program has its own; a program run straight from a build
// tree has none, so development builds borrow the identity of Windows PowerShell, which every Windows
// has registered.

#include <functional>
#include <string_view>

namespace tk::notify {

// The AppUserModelID of Windows PowerShell, present on every Windows installation.
inline constexpr std::string_view powershell_app_user_model_id
    = R"({1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\WindowsPowerShell\v1.0\powershell.exe)";

enum class ExecutableLocation {
    BuildTree,
    Elsewhere,
};

// Whether a file exists at the given path; the real one asks the file system, tests pass a table.
using FileExists = std::function<bool(std::string_view path)>;

// A development build is an executable inside a CMake build tree. CMake writes CMakeCache.txt at the top
// of every build tree, and executables land at most two folders below it: `<build>/` itself,
// `<build>/bin/` (a single-configuration generator, our presets' layout) or `<build>/bin/Debug/` and
// `<build>/<folder>/Release/` (multi-configuration generators). So the executable's own folder and its
// two nearest ancestors are looked at for CMakeCache.txt. An installed program lies under a prefix that
// holds no build tree. Both '/' and '\' separate folders, so Windows and POSIX paths work on any host.
[[nodiscard]] ExecutableLocation locate_executable(std::string_view executable_path, const FileExists& file_exists);

// The identity for toasts: Windows PowerShell's for a build tree, else the application identifier.
[[nodiscard]] std::string_view notification_identity(
    ExecutableLocation location, std::string_view application_identifier);

} // namespace tk::notify
