/*
 * Settles a local page's bare-named call before looking at the rules, so it is admitted even when
 * rules is null; other calls need check() to admit them.
 */
#include "toolkit/acl/decide.h"

namespace tk::acl {

Decision decide(const RuleSet* rules, const CallSite& site, std::string_view call_name)
{
    bool is_application_operation = call_name.find('.') == std::string_view::npos;
    if (is_application_operation && site.page_class == PageClass::Local)
        return Decision::unchecked_local();
    if (!rules)
        return Decision::refused(Verdict::NoGrant);
    return check(*rules, { call_name, site.window_label, site.webview_label, site.page_class, site.page_url });
}

} // namespace tk::acl
