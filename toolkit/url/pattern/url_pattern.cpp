/*
 * Compiles the pattern class once per available engine, supplying the instantiations its header
 * declares extern.
 */
#include "url_pattern_impl.h"

namespace tk::url::pattern {

template class BasicURLPattern<StdRegexEngine>;
#if defined(TALVORO_URL_PATTERN_HAVE_PCRE2)
template class BasicURLPattern<Pcre2RegexEngine>;
#endif

} // namespace tk::url::pattern
