#include "config/access_rules.h"

namespace talvoro {

namespace {

constexpr std::string_view window_label_patterns[] = { main_window_label_pattern };
constexpr std::string_view remote_page_patterns[] = { "https://" TALVORO_HUB_HOST "/*" };

} // namespace

std::string_view hub_page_pattern()
{
    return remote_page_patterns[0];
}

tk::Result<const tk::acl::RuleSet*> build_access_rules()
{
    // Built once, even when asked from several threads; the result never changes afterwards.
    static const tk::Result<tk::acl::RuleSet> built = tk::acl::build_rule_set(tk::acl::RuleSetDescription {
        .window_patterns = window_label_patterns,
        .webview_patterns = {},
        .local_pages = tk::acl::LocalPages::Admitted,
        .remote_patterns = remote_page_patterns,
        .granted = granted_operation_groups,
        .denied = {},
    });
    if (!built)
        return built.error();
    return &built.value();
}

} // namespace talvoro
