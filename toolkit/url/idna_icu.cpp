// UTS #46 ToASCII on Linux, from ICU (https://unicode-org.github.io/icu/userguide/strings/idna.html).
//
// ICU runs UTS #46 with every check on and reports each failed check as its own error bit, so
// the switches the URL Standard turns off are errors we ignore: CheckHyphens=false drops the
// hyphen errors, and VerifyDnsLength=false (when not strict) drops the length and empty-label
// errors. ICU is already in the process through WebKitGTK.
//
// NOTE: libidn2 was measured first and set aside: it applies IDNA2008's rules on top of
// UTS #46 (symbols such as U+2665 are disallowed), always checks hyphens and label lengths, and
// offers no way to turn those off; 199 of the 2,670 IdnaTestV2 rows failed before any ASCII
// handling; ICU with uts46_update.h misses none of them.

#include "idna.h"
#include "uts46_update.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <memory>

namespace tk::url::detail {

namespace {

struct IdnaCloser {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};
using IdnaHandle = std::unique_ptr<UIDNA, IdnaCloser>;

IdnaHandle open_uts46(bool be_strict)
{
    uint32_t options
        = UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
    if (be_strict)
        options |= UIDNA_USE_STD3_RULES;
    UErrorCode status = U_ZERO_ERROR;
    IdnaHandle idna(uidna_openUTS46(options, &status));
    if (U_FAILURE(status))
        return nullptr;
    return idna;
}

// A UIDNA is immutable once opened, so one instance per mode serves every thread.
const UIDNA* uts46(bool be_strict)
{
    static const IdnaHandle lenient = open_uts46(false);
    static const IdnaHandle strict = open_uts46(true);
    return be_strict ? strict.get() : lenient.get();
}

} // namespace

std::optional<std::string> uts46_to_ascii(std::string_view domain, bool be_strict)
{
    const UIDNA* idna = uts46(be_strict);
    if (!idna)
        return std::nullopt; // ICU without its data: refuse rather than pass the name through
    uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    if (!be_strict)
        ignored |= UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

    const std::string updated = apply_uts46_update(domain);
    std::string output(updated.size() * 2 + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(idna, updated.data(), static_cast<int32_t>(updated.size()),
            output.data(), static_cast<int32_t>(output.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            output.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status) || (info.errors & ~ignored) != 0)
            return std::nullopt;
        output.resize(static_cast<std::size_t>(length));
        return output;
    }
    return std::nullopt;
}

} // namespace tk::url::detail
