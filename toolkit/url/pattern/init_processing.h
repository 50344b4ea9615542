#pragma once

// https://urlpattern.spec.whatwg.org/#canon-processing-for-init

#include "pattern_error.h"
#include "url_pattern_init.h"

#include <optional>
#include <string>
#include <string_view>

namespace tk::url::pattern {

// The "type" argument of process a URLPatternInit.
enum class InitType { Pattern, URL };

// The string-or-null component arguments of process a URLPatternInit.
struct InitDefaults {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
};

// https://urlpattern.spec.whatwg.org/#process-a-urlpatterninit
// The members of `init` must be well-formed UTF-8.
[[nodiscard]] Result<URLPatternInit> process_a_urlpatterninit(
    const URLPatternInit& init, InitType type, const InitDefaults& defaults);

// https://urlpattern.spec.whatwg.org/#is-an-absolute-pathname
bool is_an_absolute_pathname(std::string_view input, InitType type);

} // namespace tk::url::pattern
