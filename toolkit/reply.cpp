/*
 * Answers a page call at most once: each answer empties the stored sink before calling it, so a
 * later answer or the destructor finds none.
 */
#include "toolkit/plugin.h"

namespace tk {

Reply::Reply(Sink sink)
    : m_sink(std::move(sink))
{
}

Reply::~Reply()
{
    if (m_sink)
        reject("the host dropped the call without an answer");
}

void Reply::resolve(Json value)
{
    if (auto sink = std::exchange(m_sink, nullptr))
        sink(Outcome::Resolved, std::move(value));
}

void Reply::reject(std::string message)
{
    if (auto sink = std::exchange(m_sink, nullptr))
        sink(Outcome::Rejected, Json(std::move(message)));
}

} // namespace tk
