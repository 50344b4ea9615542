#include "toolkit/web_policy.h"

#include "toolkit/url/url.h"

namespace tk {

bool opens_in_browser(std::string_view address)
{
    auto parsed = url::parse(address);
    return parsed && (parsed->scheme == "https" || parsed->scheme == "http" || parsed->scheme == "mailto");
}

std::string origin_of(std::string_view address)
{
    auto parsed = url::parse(address);
    return parsed ? parsed->origin() : "null";
}

} // namespace tk
