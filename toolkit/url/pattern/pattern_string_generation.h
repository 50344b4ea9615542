#pragma once

// https://urlpattern.spec.whatwg.org/#converting-part-lists-to-pattern-strings

#include "part.h"

#include <string>
#include <string_view>

namespace tk::url::pattern {

// https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
std::string generate_a_pattern_string(const PartList& part_list, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
std::string escape_a_pattern_string(std::string_view input);

} // namespace tk::url::pattern
