#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tk {
class Application;
}

namespace tk::gtk {

// Answers every request under the internal page address from the embedded asset table, and refuses every
// other address of the internal scheme.
void register_internal_scheme(Application& app, WebKitWebContext* context);

} // namespace tk::gtk
