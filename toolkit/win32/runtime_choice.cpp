/*
 * Picks the runtime folder and the user data folder purely from the values passed in, without
 * reading the registry or the disk. A registration counts only with a location and a non-zero
 * four-part version, and the higher version wins. The data folder is the first non-empty candidate
 * in a fixed order; with none, the result is nullopt.
 */
#include "toolkit/win32/runtime_choice.h"

#include <array>
#include <cstdint>

namespace tk::win32 {

namespace {

using Version = std::array<uint32_t, 4>;

std::optional<Version> parse_version(std::wstring_view text)
{
    Version version {};
    size_t part = 0;
    bool digits = false;
    for (wchar_t c : text) {
        if (c == L'.') {
            // A dot needs digits before it, and a fourth dot is refused before part could index
            // past the array.
            if (!digits || ++part == version.size())
                return std::nullopt;
            digits = false;
        } else if (c >= L'0' && c <= L'9') {
            // Checked before multiplying: the largest result is 99999999 * 10 + 9 = 999999999,
            // which fits 32 bits.
            if (version[part] > 99999999)
                return std::nullopt;
            version[part] = version[part] * 10 + uint32_t(c - L'0');
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || part != version.size() - 1)
        return std::nullopt;
    return version;
}

bool usable(const std::optional<RuntimeRegistration>& registration)
{
    return registration && !registration->location.empty() && is_installed_version(registration->version);
}

std::wstring folder_of(const RuntimeRegistration& registration)
{
    std::wstring folder = registration.location;
    // back() needs a non-empty location, which usable() has checked.
    if (folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder + registration.version;
}

std::optional<std::wstring> present(const std::optional<std::wstring>& value)
{
    if (value && !value->empty())
        return value;
    return std::nullopt;
}

} // namespace

bool is_installed_version(std::wstring_view version)
{
    auto parsed = parse_version(version);
    return parsed && *parsed != Version {};
}

int compare_versions(std::wstring_view a, std::wstring_view b)
{
    Version left = parse_version(a).value_or(Version {});
    Version right = parse_version(b).value_or(Version {});
    return left < right ? -1 : left > right ? 1 : 0;
}

std::optional<std::wstring> choose_runtime_folder(
    const std::optional<RuntimeRegistration>& machine, const std::optional<RuntimeRegistration>& user)
{
    bool machine_usable = usable(machine);
    bool user_usable = usable(user);
    // On equal versions the machine's registration wins.
    if (machine_usable && (!user_usable || compare_versions(machine->version, user->version) >= 0))
        return folder_of(*machine);
    if (user_usable)
        return folder_of(*user);
    return std::nullopt;
}

std::optional<std::wstring> choose_user_data_folder(const std::optional<std::wstring>& environment,
    const std::optional<std::wstring>& policy, const std::optional<std::wstring>& ours)
{
    if (auto value = present(environment))
        return value;
    if (auto value = present(policy))
        return value;
    return present(ours);
}

std::optional<std::wstring> our_user_data_folder(
    const std::optional<std::wstring>& local_app_data, std::wstring_view identifier)
{
    // An empty base folder must stop here, since back() below needs a character.
    if (!local_app_data || local_app_data->empty() || identifier.empty())
        return std::nullopt;
    std::wstring folder = *local_app_data;
    if (folder.back() != L'\\')
        folder += L'\\';
    return folder + std::wstring(identifier);
}

} // namespace tk::win32
