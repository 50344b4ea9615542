#pragma once

#include "toolkit/result.h"
#include "toolkit/tray.h"

#include <memory>

namespace tk {
class Application;
}

namespace tk::gtk {

// A StatusNotifierItem with its menu over D-Bus (libayatana-appindicator3).
Result<std::unique_ptr<NativeTray>> create_indicator(Application& app, const TrayDesc& desc);

} // namespace tk::gtk
