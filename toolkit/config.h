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

// What the page API's app.name and app.version answer.
struct PackageInfo {
    std::string name;
    SemVer version;
};

struct SecuritySettings {
    // Added to every response of the host's own pages.
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Config {
    std::string product_name;
    std::string identifier;
    PackageInfo package;

    // Every page of every web view gets the general page API (window.__SHELL__) at document start.
    bool with_global_shell = true;
    SecuritySettings security;

    std::optional<Image> default_window_icon;
    const assets::AssetTable* assets = nullptr;
    const acl::RuleSet* rules = nullptr;
};

} // namespace tk
