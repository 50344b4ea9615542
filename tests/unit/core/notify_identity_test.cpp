/*
 * Checks how a running executable is recognised as the output of a CMake build tree, and which
 * notification identity follows from that. A table row gives an executable path and a pretended
 * set of files; the parameterised test passes locate_executable a callback that looks paths up in
 * that set, so the rows need no files on disk. A separate test pins the order of the lookups. The
 * last test maps both ExecutableLocation values to an identity, which is how the result of the
 * search is used.
 */
#include "toolkit/notify/notify_identity.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using tk::notify::ExecutableLocation;
using tk::notify::locate_executable;
using tk::notify::notification_identity;
using tk::notify::powershell_app_user_model_id;

struct LocationCase {
    const char* name;
    std::string executable;
    // Stands in for the whole disk of the row. The lookup compares text exactly, so a path with
    // another letter case or another separator counts as a file that does not exist.
    std::vector<std::string> existing_files;
    ExecutableLocation expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const LocationCase& c, std::ostream* out)
{
    *out << c.name;
}

// For D:\b\bin\Debug\talvoro-chat.exe the folders tried are D:\b\bin\Debug, D:\b\bin and D:\b, so
// the third lookup finds the cache. For /b/install/opt/bin/talvoro-chat the third is /b/install,
// and the cache in /b is not reached. The doubled_separators row expects the lookup
// /tmp//b/CMakeCache.txt: separators next to a removed folder go with it, while those further up
// stay as written.
const LocationCase location_cases[] = {
    // Our presets: build/<preset>/bin/<exe>, with the cache one folder up.
    { "posix_preset_bin", "/work/main/build/dev/bin/talvoro-chat", { "/work/main/build/dev/CMakeCache.txt" },
        ExecutableLocation::BuildTree },
    { "windows_preset_bin", R"(C:\src\talvoro\build\windows-release\bin\talvoro-chat.exe)",
        { R"(C:\src\talvoro\build\windows-release\CMakeCache.txt)" }, ExecutableLocation::BuildTree },
    // Multi-configuration generators put a configuration folder below the output folder.
    { "windows_multi_config_debug", R"(D:\b\bin\Debug\talvoro-chat.exe)", { R"(D:\b\CMakeCache.txt)" },
        ExecutableLocation::BuildTree },
    { "windows_multi_config_release_in_target_folder", R"(D:\b\shell\Release\talvoro-chat.exe)",
        { R"(D:\b\CMakeCache.txt)" }, ExecutableLocation::BuildTree },
    { "executable_at_build_root", "/tmp/build-x/talvoro-chat", { "/tmp/build-x/CMakeCache.txt" },
        ExecutableLocation::BuildTree },
    { "forward_slashes_on_windows", "C:/b/bin/talvoro-chat.exe", { "C:/b/CMakeCache.txt" },
        ExecutableLocation::BuildTree },
    { "doubled_separators", "/tmp//b//bin//talvoro-chat", { "/tmp//b/CMakeCache.txt" }, ExecutableLocation::BuildTree },
    { "build_tree_on_network_share", R"(\\server\share\b\bin\talvoro-chat.exe)",
        { R"(\\server\share\b\CMakeCache.txt)" }, ExecutableLocation::BuildTree },

    { "installed_program_files", R"(C:\Program Files\Talvoro Chat\talvoro-chat.exe)", {},
        ExecutableLocation::Elsewhere },
    { "installed_per_user", R"(C:\Users\op\AppData\Local\Programs\Talvoro Chat\talvoro-chat.exe)", {},
        ExecutableLocation::Elsewhere },
    { "installed_usr_bin", "/usr/bin/talvoro-chat", {}, ExecutableLocation::Elsewhere },
    { "copied_out_of_the_build_tree", "/home/op/Desktop/talvoro-chat", { "/work/main/build/dev/CMakeCache.txt" },
        ExecutableLocation::Elsewhere },
    // Three folders below the cache is deeper than any CMake output folder: an install prefix or a
    // copy that happens to sit inside a build tree is not the build's own output.
    { "too_deep_below_cache", "/b/install/opt/bin/talvoro-chat", { "/b/CMakeCache.txt" },
        ExecutableLocation::Elsewhere },
    { "cache_in_a_sibling_folder", "/b/bin/talvoro-chat", { "/b/other/CMakeCache.txt" },
        ExecutableLocation::Elsewhere },
    { "marker_name_is_exact", "/b/bin/talvoro-chat", { "/b/cmakecache.txt", "/b/CMakeCache.txt.bak" },
        ExecutableLocation::Elsewhere },
    { "bare_file_name", "talvoro-chat.exe", { "CMakeCache.txt", "/CMakeCache.txt" }, ExecutableLocation::Elsewhere },
    { "empty_path", "", { "/CMakeCache.txt", "CMakeCache.txt" }, ExecutableLocation::Elsewhere },
    { "root_only_asks_for_root", "/talvoro-chat", { "/CMakeCache.txt" }, ExecutableLocation::BuildTree },
    { "drive_root", R"(C:\talvoro-chat.exe)", { R"(C:\CMakeCache.txt)" }, ExecutableLocation::BuildTree },
};

class LocateExecutable : public testing::TestWithParam<LocationCase> { };

TEST_P(LocateExecutable, FindsTheBuildTreeMarker)
{
    const auto& c = GetParam();
    // The transparent comparator lets contains take the callback's string_view directly, without
    // building a std::string for each lookup.
    const std::set<std::string, std::less<>> files(c.existing_files.begin(), c.existing_files.end());
    std::vector<std::string> asked;
    const auto location = locate_executable(c.executable, [&](std::string_view path) {
        // Stores a copy, because the view need not outlive the callback.
        asked.emplace_back(path);
        return files.contains(path);
    });
    EXPECT_EQ(location, c.expected);
    // The rule looks at no more than the executable's folder and two ancestors.
    EXPECT_LE(asked.size(), 3u);
}

// GoogleTest needs parameter names that are unique within the suite and made of letters, digits
// and underscores, so new rows must keep to that in their name.
INSTANTIATE_TEST_SUITE_P(Cases, LocateExecutable, testing::ValuesIn(location_cases),
    [](const testing::TestParamInfo<LocationCase>& row) { return std::string(row.param.name); });

TEST(LocateExecutable, AsksForTheCacheInEachFolderNearestFirst)
{
    std::vector<std::string> asked;
    // The callback refuses every path, so the search cannot end early and runs to its limit. With
    // five folders on the drive, C:\a is left unasked.
    const auto location = locate_executable(R"(C:\a\b\c\d\talvoro-chat.exe)", [&](std::string_view path) {
        asked.emplace_back(path);
        return false;
    });
    EXPECT_EQ(location, ExecutableLocation::Elsewhere);
    const std::vector<std::string> expected {
        R"(C:\a\b\c\d\CMakeCache.txt)",
        R"(C:\a\b\c\CMakeCache.txt)",
        R"(C:\a\b\CMakeCache.txt)",
    };
    // Comparing whole vectors pins the order, the number of lookups and the backslash before the
    // file name all at once.
    EXPECT_EQ(asked, expected);
}

TEST(NotificationIdentity, BuildTreeBorrowsPowerShellElseTheApplicationIdentifier)
{
    // The literal is spelled out here because the next expectation compares with the constant
    // itself and would still pass if its value changed.
    EXPECT_EQ(powershell_app_user_model_id,
        "{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe");
    EXPECT_EQ(
        notification_identity(ExecutableLocation::BuildTree, "it.talvoro.talvorochat"), powershell_app_user_model_id);
    // Outside a build tree the application identifier comes back unchanged.
    EXPECT_EQ(notification_identity(ExecutableLocation::Elsewhere, "it.talvoro.talvorochat"), "it.talvoro.talvorochat");
}

} // namespace
