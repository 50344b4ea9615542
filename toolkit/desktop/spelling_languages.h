#pragma once

// Which languages replies are spell-checked in: the user's own, from the locale, and always Italian, the
// language the hub's conversations are held in. The engine ignores a language whose dictionary is not
// installed, so listing one costs nothing where it is missing.

#include <string>
#include <string_view>
#include <vector>

namespace tk::desktop {

inline constexpr std::string_view always_checked_language = "it_IT";

// From locale names, most preferred first, as the C library's environment gives them ("it_IT.UTF-8",
// "de_CH@euro", "en", "C"): each as "ll" or "ll_CC", without codeset or modifier, "C" and "POSIX" and
// anything malformed left out, each once. Italian joins at the end unless an Italian one is there.
[[nodiscard]] std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

} // namespace tk::desktop
