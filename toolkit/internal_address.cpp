#include "toolkit/internal_address.h"

namespace tk {

InternalAddress::InternalAddress(std::string text)
    : m_text(std::move(text))
    , m_parsed(url::parse(m_text))
{
}

PageClass InternalAddress::classify(const url::URL* address) const
{
    if (!address || !m_parsed || !address->host || !m_parsed->host)
        return PageClass::Remote;
    // The scheme counts exactly: a backend answers its internal address on that scheme alone.
    if (address->scheme != m_parsed->scheme || address->host->serialize() != m_parsed->host->serialize()
        || address->port != m_parsed->port)
        return PageClass::Remote;
    return PageClass::Local;
}

PageClass InternalAddress::classify(std::string_view address) const
{
    auto parsed = url::parse(address);
    return classify(parsed ? &*parsed : nullptr);
}

} // namespace tk
