// The backend's pieces that ask Windows itself: text conversion, the executable's location and the
// identity its toasts use, the registry and environment behind the runtime and its data folder, and the
// failure path of toasts (wine has no toast classes; on Windows the toast is shown).

#include "toolkit/notify/notify_identity.h"
#include "toolkit/win32/system_info.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/toast_notifier.h"
#include "toolkit/win32/webview_runtime.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace tk::win32 {
namespace {

// The ellipsis is three UTF-8 bytes and one wide unit, the emoji four bytes and two units, and the
// last text is empty, so the round trip covers differing lengths and no text at all.
TEST(Text, RoundTripsEveryPlane)
{
    for (std::string text : { std::string("Hai un nuovo messaggio in chat."),
             std::string("Avvio Talvoro Chat\xE2\x80\xA6"), std::string("\xF0\x9F\x98\x80 emoji"), std::string() }) {
        EXPECT_EQ(to_utf8(to_wide(text)), text);
    }
    EXPECT_EQ(to_wide("\xE2\x80\xA6"), std::wstring(1, wchar_t(0x2026)));
    EXPECT_EQ(to_wide("\xF0\x9F\x98\x80").size(), 2u); // a surrogate pair
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters)
{
    // The literal is split because a hex escape swallows each hex digit after it: unsplit, the b
    // would become part of the escape.
    std::wstring wide = to_wide("a\xFF"
                                "b");
    EXPECT_EQ(wide.front(), L'a');
    EXPECT_EQ(wide.back(), L'b');
    EXPECT_NE(wide.find(wchar_t(0xFFFD)), std::wstring::npos);
}

// A scratch folder under %TEMP%, removed with everything in it.
class ScratchFolder {
public:
    // The process id keeps test programs running side by side apart. Two of these alive in one
    // process would share a folder, and the first destroyed would empty it for the other.
    // GetTempPathW's result already ends in a backslash, so the name is appended directly.
    ScratchFolder()
    {
        wchar_t temp[MAX_PATH + 1];
        DWORD length = GetTempPathW(MAX_PATH + 1, temp);
        m_path = std::wstring(temp, length) + L"talvoro-win32-test-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(m_path.c_str(), nullptr);
    }
    ~ScratchFolder() { remove_tree(m_path); }
    const std::wstring& path() const { return m_path; }
    // CreateDirectoryW makes one level at a time, so the path grows part by part:
    // build\windows\bin creates build, then build\windows, then build\windows\bin. A level that
    // already exists makes that call fail without harm, which lets calls share parents.
    std::wstring make_folder(const std::wstring& relative) const
    {
        std::wstring path = m_path;
        size_t from = 0;
        while (from <= relative.size()) {
            size_t cut = relative.find(L'\\', from);
            // On the last part cut is npos; the count is then larger than what is left and substr
            // stops at the end of the text.
            path += L"\\" + relative.substr(from, cut - from);
            CreateDirectoryW(path.c_str(), nullptr);
            if (cut == std::wstring::npos)
                break;
            from = cut + 1;
        }
        return path;
    }
    // The parent folder must have been made first. ASSERT_NE needs a function returning void and
    // leaves only this one, so the calling test carries on after a failure.
    void make_file(const std::wstring& relative) const
    {
        HANDLE file = CreateFileW((m_path + L"\\" + relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }

private:
    // RemoveDirectoryW takes only empty folders, so the contents go first, depth first. The search
    // handle is closed before the folder is removed, as an open one would keep it in use.
    static void remove_tree(const std::wstring& folder)
    {
        WIN32_FIND_DATAW entry;
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = entry.cFileName;
                // Following these two would recurse into the same folder or climb out of the
                // scratch folder. The continue jumps to the loop condition, so the search still
                // advances.
                if (name == L"." || name == L"..")
                    continue;
                std::wstring path = folder + L"\\" + name;
                if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_tree(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &entry));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

    std::wstring m_path;
};

// The probe handed to locate_executable, which makes it ask the real disk.
bool exists(std::string_view path)
{
    return file_exists(path);
}

TEST(Identity, BuildTreeIsRecognisedOnTheRealFileSystem)
{
    ScratchFolder scratch;
    scratch.make_folder(L"build\\windows\\bin");
    scratch.make_folder(L"Programs\\Talvoro Chat");
    scratch.make_file(L"build\\windows\\CMakeCache.txt");
    std::string root = to_utf8(scratch.path());
    using tk::notify::ExecutableLocation;
    // No talvoro-chat.exe is ever created: the answer has to come from the cache file, here one
    // folder above the executable and in the next case right beside it.
    EXPECT_EQ(tk::notify::locate_executable(root + "\\build\\windows\\bin\\talvoro-chat.exe", exists),
        ExecutableLocation::BuildTree);
    EXPECT_EQ(tk::notify::locate_executable(root + "\\build\\windows\\talvoro-chat.exe", exists),
        ExecutableLocation::BuildTree);
    EXPECT_EQ(tk::notify::locate_executable(root + "\\Programs\\Talvoro Chat\\talvoro-chat.exe", exists),
        ExecutableLocation::Elsewhere);
    // A folder named like the cache file is not one.
    scratch.make_folder(L"Programs\\CMakeCache.txt");
    EXPECT_EQ(tk::notify::locate_executable(root + "\\Programs\\Talvoro Chat\\talvoro-chat.exe", exists),
        ExecutableLocation::Elsewhere);
}

// Holds only while the test program is run from where the build put it; a copy started elsewhere
// fails here.
TEST(Identity, ThisTestRunsFromTheBuildTree)
{
    auto path = executable_path();
    ASSERT_TRUE(path);
    auto location = tk::notify::locate_executable(to_utf8(*path), exists);
    EXPECT_EQ(location, tk::notify::ExecutableLocation::BuildTree);
    // In a build tree the application's own id is passed over for PowerShell's.
    EXPECT_EQ(tk::notify::notification_identity(location, "it.talvoro.talvorochat"),
        tk::notify::powershell_app_user_model_id);
}

TEST(SystemInfo, AnswersFromTheSystem)
{
    EXPECT_GE(windows_major_version(), 6u);
    auto local = local_app_data_folder();
    ASSERT_TRUE(local);
    // The folder has to exist on disk, not merely be named.
    EXPECT_NE(GetFileAttributesW(local->c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(error_text(E_NOINTERFACE).find("0x80004002"), std::string::npos);
    // HRESULT_FROM_WIN32 sets the failure bit and facility 7 over the Win32 code, so error 2
    // becomes 0x80070002.
    EXPECT_NE(error_text(long(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND))).find("0x80070002"), std::string::npos);
}

// Sets an environment variable for one test and restores the old state.
class ScopedVariable {
public:
    // m_old is read in the initializer list, before the body overwrites the variable. A null value
    // removes the variable.
    ScopedVariable(const wchar_t* name, const wchar_t* value)
        : m_name(name)
        , m_old(environment_variable(name))
    {
        SetEnvironmentVariableW(name, value);
    }
    // A variable that was not set before is removed again, not left behind empty. Nested guards
    // unwind in reverse order, so each puts back what it found.
    ~ScopedVariable() { SetEnvironmentVariableW(m_name, m_old ? m_old->c_str() : nullptr); }

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_old;
};

// Writes one registry value under HKCU for one test and deletes the key afterwards.
class ScopedRegistryValue {
public:
    // A REG_SZ size counts bytes and includes the terminator: C:\by-name has 10 characters, so 22
    // bytes are written. A missing key is created on the way.
    ScopedRegistryValue(const wchar_t* key, const wchar_t* name, const std::wstring& value)
        : m_key(key)
    {
        RegSetKeyValueW(
            HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    // Takes the whole key with its values and subkeys, not just the value written above.
    ~ScopedRegistryValue() { RegDeleteTreeW(HKEY_CURRENT_USER, m_key); }

private:
    // Only the pointer is kept, so the text must outlive the guard.
    const wchar_t* m_key;
};

constexpr const wchar_t* identifier = L"it.talvoro.talvorochat";
constexpr const wchar_t* policy_key = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\UserDataFolder";

TEST(UserDataFolder, IsOursUnderLocalAppData)
{
    // A variable inherited from the calling shell would otherwise decide the result.
    ScopedVariable unset(L"WEBVIEW2_USER_DATA_FOLDER", nullptr);
    auto folder = user_data_folder_for(identifier);
    auto local = local_app_data_folder();
    ASSERT_TRUE(folder && local);
    EXPECT_EQ(*folder, *local + L"\\it.talvoro.talvorochat");
}

TEST(UserDataFolder, PolicyAndEnvironmentOverrideIt)
{
    ScopedVariable unset(L"WEBVIEW2_USER_DATA_FOLDER", nullptr);
    {
        // The inner block ends the policy and the variable before the lookup by executable name.
        // While both are set, the environment wins over the policy.
        ScopedRegistryValue policy(policy_key, identifier, L"C:\\policy-folder");
        EXPECT_EQ(user_data_folder_for(identifier), L"C:\\policy-folder");
        ScopedVariable set(L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\environment-folder");
        EXPECT_EQ(user_data_folder_for(identifier), L"C:\\environment-folder");
    }
    // The policy may also name the executable instead of the AppUserModelID.
    auto path = executable_path();
    ASSERT_TRUE(path);
    // Without a separator, npos + 1 wraps to 0 and the whole path is taken as the name.
    std::wstring exe = path->substr(path->find_last_of(L"\\/") + 1);
    ScopedRegistryValue by_name(policy_key, exe.c_str(), L"C:\\by-name");
    EXPECT_EQ(user_data_folder_for(identifier), L"C:\\by-name");
}

TEST(Runtime, NoneIsFoundWithoutLoaderOrInstallation)
{
    // Wine has neither; a registration whose folder holds no runtime does not count either.
    ScopedVariable unset(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    EXPECT_FALSE(locate_webview_runtime());
    ScratchFolder scratch;
    ScopedRegistryValue version(
        L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"pv", L"120.0.2210.91");
    // Needs no guard of its own: version deletes the key and this value with it. The registration
    // now has a version and a location, but the scratch folder is empty.
    RegSetKeyValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}", L"location", REG_SZ,
        scratch.path().c_str(), DWORD((scratch.path().size() + 1) * sizeof(wchar_t)));
    EXPECT_FALSE(locate_webview_runtime());
    // The same empty folder, this time named by the environment, must not pass for a runtime
    // either.
    ScopedVariable fixed(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", scratch.path().c_str());
    EXPECT_FALSE(locate_webview_runtime());
}

TEST(Runtime, FileNotFoundMeansMissing)
{
    EXPECT_TRUE(means_runtime_missing(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)));
    EXPECT_FALSE(means_runtime_missing(E_ACCESSDENIED));
    EXPECT_FALSE(means_runtime_missing(S_OK));
}

TEST(Toast, FailsCleanlyWhereWindowsHasNoToasts)
{
    HRESULT result = ToastNotifier::show_now(
        L"{1AC14E77-02E7-4E5D-B744-2EB1AE5198B7}\\WindowsPowerShell\\v1.0\\powershell.exe",
        L"<toast duration=\"short\"><visual><binding template=\"ToastGeneric\"><text id=\"1\">Talvoro</text><text "
        L"id=\"2\"></text>"
        L"<text id=\"3\">Hai un nuovo messaggio in chat.</text></binding></visual><audio silent=\"true\"/></toast>");
    // A shown toast counts as skipped, not passed, since the error code below was never put to the
    // test.
    if (SUCCEEDED(result))
        GTEST_SKIP() << "this system shows toasts; the failure path is not reachable here";
    // wine 8 registers no WinRT toast or XML classes.
    EXPECT_EQ(result, REGDB_E_CLASSNOTREG);
}

} // namespace
} // namespace tk::win32
