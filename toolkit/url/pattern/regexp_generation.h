/*
 * Turns a parsed part list into regular expression source anchored with ^ and $, escaping literal
 * text on the way.
 */
#pragma once

// https://urlpattern.spec.whatwg.org/#converting-part-lists-to-regular-expressions

#include "part.h"

#include <string>
#include <string_view>
#include <vector>

namespace tk::url::pattern {

struct RegularExpressionAndNameList {
    std::string regular_expression;
    // One entry for each part that is not fixed text, in part order.
    std::vector<std::string> name_list;
};

// https://urlpattern.spec.whatwg.org/#generate-a-regular-expression-and-name-list
RegularExpressionAndNameList generate_a_regular_expression_and_name_list(
    const PartList& part_list, const Options& options);

// https://urlpattern.spec.whatwg.org/#escape-a-regexp-string
std::string escape_a_regexp_string(std::string_view input);

} // namespace tk::url::pattern
