/*
 * Checks the decisions about which installed WebView2 Runtime to use and where its user data goes.
 * The functions under test get registrations, overrides and paths as plain arguments, so neither
 * the registry nor the disk needs preparing. A version must first count as installed; then the
 * machine's and the user's registration are compared, and the winner's location and version form
 * the folder.
 */
#include "toolkit/win32/runtime_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace tk::win32 {
namespace {

struct VersionCase {
    std::string name;
    std::wstring version;
    bool installed;
};

class InstalledVersions : public testing::TestWithParam<VersionCase> { };

TEST_P(InstalledVersions, AreRecognised)
{
    EXPECT_EQ(is_installed_version(GetParam().version), GetParam().installed);
}

INSTANTIATE_TEST_SUITE_P(Runtime, InstalledVersions,
    testing::Values(VersionCase { "Typical", L"120.0.2210.91", true }, VersionCase { "Small", L"0.0.0.1", true },
        VersionCase { "Zero", L"0.0.0.0", false }, VersionCase { "Empty", L"", false },
        VersionCase { "ThreeParts", L"120.0.2210", false }, VersionCase { "FiveParts", L"1.2.3.4.5", false },
        VersionCase { "EmptyPart", L"1..3.4", false }, VersionCase { "TrailingDot", L"1.2.3.4.", false },
        VersionCase { "Letters", L"1.2.3.beta", false }, VersionCase { "Overflow", L"99999999999.0.0.1", false }),
    [](const testing::TestParamInfo<VersionCase>& row) { return row.param.name; });

// Compared as text, "99" would come after "100" and "9" after "10"; the second and third checks
// fail if the parts are not read as numbers.
TEST(Runtime, VersionsCompareNumberByNumber)
{
    EXPECT_EQ(compare_versions(L"120.0.2210.91", L"120.0.2210.91"), 0);
    EXPECT_EQ(compare_versions(L"99.0.0.0", L"100.0.0.0"), -1);
    EXPECT_EQ(compare_versions(L"120.0.10.0", L"120.0.9.0"), 1);
}

// An absent registration is nullopt, and so is the expected folder when no usable runtime is
// found.
struct FolderCase {
    std::string name;
    std::optional<RuntimeRegistration> machine;
    std::optional<RuntimeRegistration> user;
    std::optional<std::wstring> folder;
};

class RuntimeFolders : public testing::TestWithParam<FolderCase> { };

TEST_P(RuntimeFolders, AreChosen)
{
    EXPECT_EQ(choose_runtime_folder(GetParam().machine, GetParam().user), GetParam().folder);
}

// Neither location ends in a separator, so the rows add one themselves where they need it.
const std::wstring machine_location = L"C:\\Program Files (x86)\\Microsoft\\EdgeWebView\\Application";
const std::wstring user_location = L"C:\\Users\\op\\AppData\\Local\\Microsoft\\EdgeWebView\\Application";

// The folder is the location, one separator and the version; a separator already at the end is not
// doubled. The higher version wins whichever side it is on, and equal versions go to the machine.
// A valid version with an empty location gives no folder.
INSTANTIATE_TEST_SUITE_P(Runtime, RuntimeFolders,
    testing::Values(FolderCase { "MachineOnly", RuntimeRegistration { L"120.0.1.2", machine_location }, std::nullopt,
                        machine_location + L"\\120.0.1.2" },
        FolderCase { "UserOnly", std::nullopt, RuntimeRegistration { L"120.0.1.2", user_location },
            user_location + L"\\120.0.1.2" },
        FolderCase { "NewerUser", RuntimeRegistration { L"119.0.0.1", machine_location },
            RuntimeRegistration { L"120.0.0.1", user_location }, user_location + L"\\120.0.0.1" },
        FolderCase { "NewerMachine", RuntimeRegistration { L"121.0.0.1", machine_location },
            RuntimeRegistration { L"120.0.0.1", user_location }, machine_location + L"\\121.0.0.1" },
        FolderCase { "TieGoesToMachine", RuntimeRegistration { L"120.0.0.1", machine_location },
            RuntimeRegistration { L"120.0.0.1", user_location }, machine_location + L"\\120.0.0.1" },
        // The updater leaves "0.0.0.0" behind in one hive while the other holds the real installation.
        FolderCase { "ZeroMachineValidUser", RuntimeRegistration { L"0.0.0.0", L"" },
            RuntimeRegistration { L"100.0.1185.29", user_location }, user_location + L"\\100.0.1185.29" },
        FolderCase { "NoLocation", RuntimeRegistration { L"120.0.0.1", L"" }, std::nullopt, std::nullopt },
        FolderCase { "TrailingSeparator", RuntimeRegistration { L"120.0.0.1", machine_location + L"\\" }, std::nullopt,
            machine_location + L"\\120.0.0.1" },
        FolderCase { "Neither", std::nullopt, std::nullopt, std::nullopt }),
    [](const testing::TestParamInfo<FolderCase>& row) { return row.param.name; });

// The three candidates in falling order of precedence, then the folder expected.
struct DataFolderCase {
    std::string name;
    std::optional<std::wstring> environment;
    std::optional<std::wstring> policy;
    std::optional<std::wstring> ours;
    std::optional<std::wstring> chosen;
};

class UserDataFolders : public testing::TestWithParam<DataFolderCase> { };

TEST_P(UserDataFolders, RuntimeOverridesWin)
{
    EXPECT_EQ(choose_user_data_folder(GetParam().environment, GetParam().policy, GetParam().ours), GetParam().chosen);
}

// The first candidate that is present and not empty wins: environment, then policy, then our own
// folder. An empty text counts as absent, so it does not hide a lower candidate.
INSTANTIATE_TEST_SUITE_P(Runtime, UserDataFolders,
    testing::Values(DataFolderCase { "Ours", std::nullopt, std::nullopt, L"C:\\ours", L"C:\\ours" },
        DataFolderCase { "PolicyBeatsOurs", std::nullopt, L"D:\\policy", L"C:\\ours", L"D:\\policy" },
        DataFolderCase { "EnvironmentBeatsPolicy", L"E:\\env", L"D:\\policy", L"C:\\ours", L"E:\\env" },
        DataFolderCase { "EmptyValuesDoNotCount", L"", L"", L"C:\\ours", L"C:\\ours" },
        DataFolderCase { "NothingKnown", std::nullopt, std::nullopt, std::nullopt, std::nullopt }),
    [](const testing::TestParamInfo<DataFolderCase>& row) { return row.param.name; });

// The identifier is added to the local data folder with exactly one separator between them.
// Without a base folder, be it missing or empty, the result is nullopt and not a relative path.
TEST(Runtime, OurFolderIsNamedAfterTheIdentifier)
{
    EXPECT_EQ(our_user_data_folder(L"C:\\Users\\op\\AppData\\Local", L"it.talvoro.talvorochat"),
        L"C:\\Users\\op\\AppData\\Local\\it.talvoro.talvorochat");
    EXPECT_EQ(our_user_data_folder(L"C:\\Local\\", L"it.talvoro.talvorochat"), L"C:\\Local\\it.talvoro.talvorochat");
    EXPECT_EQ(our_user_data_folder(std::nullopt, L"it.talvoro.talvorochat"), std::nullopt);
    EXPECT_EQ(our_user_data_folder(L"", L"it.talvoro.talvorochat"), std::nullopt);
}

} // namespace
} // namespace tk::win32
