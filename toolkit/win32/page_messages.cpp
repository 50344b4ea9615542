#include "toolkit/win32/page_messages.h"

#include "toolkit/page_answer.h"

namespace tk::win32 {

namespace {

// Ids are numbers in the page (below 2^53): more digits than that are not ours.
constexpr size_t max_id_digits = 15;

} // namespace

std::optional<CallEnvelope> parse_call_envelope(std::string_view text)
{
    size_t cut = text.find('\n');
    if (cut == std::string_view::npos || cut == 0 || cut > max_id_digits)
        return std::nullopt;
    CallEnvelope envelope;
    for (char c : text.substr(0, cut)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        envelope.id = envelope.id * 10 + uint64_t(c - '0');
    }
    envelope.call = text.substr(cut + 1);
    return envelope;
}

std::string answer_message(uint64_t id, Outcome outcome, const Json& value_or_error)
{
    return std::to_string(id) + "\n" + encode_page_answer(outcome, value_or_error);
}

} // namespace tk::win32
