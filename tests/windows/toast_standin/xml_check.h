#pragma once

// Whether a text is a well-formed XML document, as far as a toast can need: one root element, elements
// properly nested and closed, quoted attributes without repeats, the five predefined entities and
// numeric character references only, no raw '<' or '&' in text or attribute values, only characters
// that XML may carry, and comments, CDATA sections and processing instructions (the XML declaration at
// the start). A document type declaration is refused: the stand-in knows no DTD.

#include <optional>
#include <string>
#include <string_view>

namespace toast_standin {

// Nothing when the text is well-formed; else what is wrong and where (in UTF-16 code units).
std::optional<std::string> xml_problem(std::wstring_view text);

} // namespace toast_standin
