#pragma once

// The address under which the host serves its own pages, and the one answer to "is this the internal
// page?": the router classifies callers by it and the backends' responders answer exactly what it admits.

#include "toolkit/page_class.h"
#include "toolkit/url/url.h"

#include <optional>
#include <string>
#include <string_view>

namespace tk {

class InternalAddress {
public:
    // `text` is the backend's internal page address without a trailing slash ("talvoro://localhost").
    explicit InternalAddress(std::string text);

    const std::string& text() const { return m_text; }

    // Local exactly when the address has the internal address's scheme, host and port; any other
    // address, and one that does not parse, is remote. The port counts too: another program on a
    // loopback port must not pass for the host's own pages.
    [[nodiscard]] PageClass classify(const url::URL* address) const;
    [[nodiscard]] PageClass classify(std::string_view address) const;

private:
    std::string m_text;
    std::optional<url::URL> m_parsed;
};

} // namespace tk
