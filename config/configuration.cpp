/*
 * Fills one process-wide configuration from build-time constants, stopping at the first step that
 * fails and prefixing its error with what was being built.
 */
#include "config/configuration.h"

#include "config/identity.h"

#include "config/access_rules.h"
#include "config/assets.h"

namespace talvoro {

std::string dashboard_url()
{
    // No separator is added: dashboard_path brings its own leading slash.
    return "https://" + std::string(hub_host) + std::string(dashboard_path);
}

tk::Result<const tk::Config*> build_configuration()
{
    auto semver = tk::parse_semver(version);
    if (!semver)
        return tk::Error { "the package version: " + semver.error().message };

    // Every successful call returns this same object after assigning its fields again, so build
    // before other threads read it.
    static tk::Config config;
    config.product_name = std::string(product_name);
    config.identifier = std::string(application_identifier);
    config.package = tk::PackageInfo { std::string(product_name), semver.value() };
    config.with_global_shell = true;
    config.security = tk::SecuritySettings {};

    auto rules = build_access_rules();
    if (!rules)
        return tk::Error { "the access rules: " + rules.error().message };
    config.rules = rules.value();
    config.assets = &asset_table();
    config.default_window_icon = default_window_icon();
    return &config;
}

} // namespace talvoro
