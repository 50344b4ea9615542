#pragma once

// The engine URLPattern uses: PCRE2 where the build found it (Linux), std::regex otherwise
// (the Windows cross build). The build defines TALVORO_URL_PATTERN_HAVE_PCRE2 for every user of
// toolkit_url, so all of them agree on the type.

#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
#include "pcre2_regex_engine.h"
#else
#include "std_regex_engine.h"
#endif

namespace tk::url::pattern {

#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
using DefaultRegexEngine = Pcre2RegexEngine;
#else
using DefaultRegexEngine = StdRegexEngine;
#endif

} // namespace tk::url::pattern
