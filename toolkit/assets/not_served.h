#pragma once

// The answer to a request under the internal scheme or host that is not the internal page address itself
// (another port, another name under it): 403, "not served". Nothing but the host's own pages is answered
// there, so no address can pass for them and none reaches whatever else listens on loopback.

#include "toolkit/assets/responder.h"

#include <string_view>

namespace tk::assets {

inline Response not_served()
{
    constexpr std::string_view body = "not served";
    Response response;
    response.status = 403;
    response.headers = { { "Content-Type", "text/plain" } };
    response.body.assign(body.begin(), body.end());
    return response;
}

} // namespace tk::assets
