#pragma once

// The one document-start script the web view gets. The engine promises no order between several such
// scripts in iframes, and the bridge script needs the page API's `__SHELL__.notification` before it;
// so the parts are handed over as one script, in order, each in its own try block, so that a part that
// throws does not keep the next one from running.

#include <string>
#include <vector>

namespace tk::win32 {

// Empty parts are left out; no parts give an empty script.
[[nodiscard]] std::string document_start_script(const std::vector<std::string>& parts);

} // namespace tk::win32
