#pragma once

// An address pattern for remote pages: the URL Pattern Standard's constructor string
// (https://urlpattern.spec.whatwg.org/#constructor-string-parsing) with three adjustments made
// when the text is read, so that a pattern naming a site admits every page of it:
//
// - no query, or an empty one, becomes the wildcard "*";
// - no fragment, or an empty one, becomes "*";
// - no path, an empty one or "/" becomes "*".
//
// The standard itself already turns a component the text leaves out into "*"; the adjustments
// differ from it where the text gives the component empty ("https://host/?#") or as the bare root
// ("https://host/"), which the standard would match against exactly that.

#include "toolkit/result.h"
#include "toolkit/url/pattern/url_pattern.h"
#include "toolkit/url/url.h"

#include <string>
#include <string_view>
#include <utility>

namespace tk::acl {

// The pattern text read as a constructor string, adjusted as above; not yet compiled. Fails where
// the standard fails, and on a text without a scheme, which only a base URL could give.
[[nodiscard]] Result<url::pattern::URLPatternInit> read_remote_pattern(std::string_view text);

class RemotePattern {
public:
    [[nodiscard]] static Result<RemotePattern> compile(std::string_view text);

    // Whether a page address matches; needs no allocation for patterns of wildcards and fixed text
    // and an address whose host is a domain. A matcher failure (a resource limit of the regular
    // expression engine) counts as no match.
    [[nodiscard]] bool matches(const url::URL& page) const;

    const std::string& text() const { return m_text; }
    const url::pattern::URLPattern& pattern() const { return m_pattern; }

private:
    RemotePattern(std::string text, url::pattern::URLPattern pattern)
        : m_text(std::move(text))
        , m_pattern(std::move(pattern))
    {
    }

    std::string m_text;
    url::pattern::URLPattern m_pattern;
};

} // namespace tk::acl
