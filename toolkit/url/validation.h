#pragma once

// Where validation errors go. Internal to toolkit/url.

#include "url.h"

#include <string_view>

namespace tk::url::detail {

// https://url.spec.whatwg.org/#validation-error: reported, never fatal. A null hook costs one
// branch per report.
struct Validation {
    ValidationHook hook = nullptr;
    void* user = nullptr;

    void operator()(std::string_view what) const
    {
        if (hook)
            hook(what, user);
    }
    bool wanted() const { return hook != nullptr; }
};

} // namespace tk::url::detail
