#include "config/configuration.h"

#include "config/identity.h"

#if TALVORO_HAVE_ACCESS_RULES
#include "config/access_rules.h"
#endif
#if TALVORO_HAVE_ASSETS
#include "config/assets.h"
#endif

namespace talvoro {

std::string dashboard_url()
{
    return "https://" + std::string(hub_host) + std::string(dashboard_path);
}

tk::Result<const tk::Config*> build_configuration()
{
    auto semver = tk::parse_semver(version);
    if (!semver)
        return tk::Error { "the package version: " + semver.error().message };

    static tk::Config config;
    config.product_name = std::string(product_name);
    config.version = std::string(version);
    config.identifier = std::string(application_identifier);
    config.package = tk::PackageInfo {
        std::string(product_name),
        semver.value(),
        "",
        std::string(package_description),
        std::string(package_name),
    };
    config.with_global_shell = true;
    config.security = tk::SecuritySettings {};
    config.frontend_dist = std::string(frontend_dist);
    config.icon_list.assign(std::begin(icon_list), std::end(icon_list));

#if TALVORO_HAVE_ACCESS_RULES
    auto rules = build_access_rules();
    if (!rules)
        return tk::Error { "the access rules: " + rules.error().message };
    config.rules = rules.value();
#endif
#if TALVORO_HAVE_ASSETS
    config.assets = &asset_table();
    config.default_window_icon = default_window_icon();
#endif
    return &config;
}

} // namespace talvoro
