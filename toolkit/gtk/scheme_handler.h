#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tk {
class Application;
}

namespace tk::gtk {

// Answers every request under the internal page address from the embedded asset table.
void register_internal_scheme(Application& app, WebKitWebContext* context);

} // namespace tk::gtk
