#pragma once

// The one document-start script a web view gets for the page world. Each document-start script costs
// the engine its own source and compilation in every document and frame, and WebView2 promises no order
// between several of them in iframes, while the bridge script needs the page API's
// `__SHELL__.notification` before it. So the parts are handed over as one script, in order, each in its
// own try block, so that a part that throws does not keep the next one from running. Every part is a
// function expression of its own (nothing it declares is meant to be global), so the block changes no
// scope it relies on.

#include <string>
#include <vector>

namespace tk {

struct PageScripts;

// Empty parts are left out; no parts give an empty script.
[[nodiscard]] std::string document_start_script(const std::vector<std::string>& parts);

// The host's scripts, the plug-ins', then the window's own, as one script.
[[nodiscard]] std::string document_start_script(
    const PageScripts& host, const std::vector<std::string>& window_scripts);

} // namespace tk
