#include "toolkit/page_answer.h"

namespace tk {

std::string encode_page_answer(Outcome outcome, const Json& value_or_error)
{
    Json answer = outcome == Outcome::Resolved ? Json { { "ok", true }, { "value", value_or_error } }
                                               : Json { { "ok", false }, { "error", value_or_error } };
    // Invalid UTF-8 in a value must not make the whole answer unsendable: it becomes U+FFFD.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace tk
