#pragma once

// The access decision of one page call, as the router takes it: from the rule set, the call site and
// the call name to a verdict. Pure: the fuzz target and the decision tables ask exactly what the
// router asks.

#include "toolkit/acl/check.h"

#include <string_view>

namespace tk::acl {

// Where a call comes from. Every field comes from the engine or the host's own bookkeeping.
struct CallSite {
    std::string_view window_label;
    std::string_view webview_label;
    PageClass page_class = PageClass::Remote;
    // The calling frame's address; null when it did not parse.
    const url::URL* page_url = nullptr;
};

// An interface operation (`<interface>.<operation>`) is always checked against the rules; an application
// operation (a bare name) only from a remote page, and from a local page it is admitted unchecked. No
// rule set admits nothing that needs checking.
[[nodiscard]] Decision decide(const RuleSet* rules, const CallSite& site, std::string_view call_name);

} // namespace tk::acl
