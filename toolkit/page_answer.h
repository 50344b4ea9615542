#pragma once

// The text that answers one page call, as the page world's end of every backend's transport reads it:
// {"ok":true,"value":…} or {"ok":false,"error":…}. One encoding, so the pages of every platform see
// the same answers.

#include "toolkit/json.h"
#include "toolkit/plugin.h"

#include <string>

namespace tk {

// `outcome` is what the call's Reply reported: the value when resolved, the error text otherwise.
[[nodiscard]] std::string encode_page_answer(Outcome outcome, const Json& value_or_error);

} // namespace tk
