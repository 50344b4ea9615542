/*
 * Decides by parsed scheme, origin or host suffix where an address may go; one that does not parse
 * matches no scheme and gets the origin "null".
 */
#include "toolkit/web_policy.h"

#include "toolkit/url/url.h"

namespace tk {

bool opens_in_browser(std::string_view address)
{
    auto parsed = url::parse(address);
    return parsed && (parsed->scheme == "https" || parsed->scheme == "http" || parsed->scheme == "mailto");
}

bool leaves_for_browser(std::string_view target, std::string_view home_url, NavigationCause cause, bool user_gesture)
{
    if (cause != NavigationCause::LinkClicked || !user_gesture || !opens_in_browser(target))
        return false;
    const std::string home = origin_of(home_url);
    // An opaque home differs from every web origin, so without the "null" test each clicked web
    // link would leave.
    return home != "null" && origin_of(target) != home;
}

bool is_internal_host(std::string_view host, std::string_view internal_host)
{
    if (internal_host.empty())
        return false;
    if (host.ends_with('.'))
        host.remove_suffix(1);
    if (host == internal_host)
        return true;
    // The dot keeps whole labels: for "a.localhost", "x.a.localhost" matches and "xa.localhost"
    // does not.
    return host.size() > internal_host.size() && host.ends_with(internal_host)
        && host[host.size() - internal_host.size() - 1] == '.';
}

std::string origin_of(std::string_view address)
{
    auto parsed = url::parse(address);
    return parsed ? parsed->origin() : "null";
}

} // namespace tk
