#pragma once

// The fixed configuration an application is assembled from. Every value is a constant of the executable;
// nothing here is read at run time.

#include "toolkit/image.h"
#include "toolkit/semver.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tk::acl {
struct RuleSet;
}
namespace tk::assets {
struct AssetTable;
}

namespace tk {

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AssetProtocol {
    bool enabled = false;
    std::vector<std::string> scope;
};

struct SecuritySettings {
    std::optional<std::string> csp;
    std::optional<std::string> dev_csp;
    bool freeze_prototype = false;
    bool dangerous_disable_asset_csp_modification = false;
    AssetProtocol asset_protocol;
    // No isolation layer: page calls meet the access rules alone.
    bool isolation = false;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    PackageInfo package;

    // Every page of every web view gets the general page API (window.__SHELL__) at document start.
    bool with_global_shell = true;
    SecuritySettings security;

    std::string frontend_dist;
    std::vector<std::string> icon_list;

    std::optional<Image> default_window_icon;
    const assets::AssetTable* assets = nullptr;
    const acl::RuleSet* rules = nullptr;
};

} // namespace tk
