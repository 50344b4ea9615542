#include "shell/setup.h"

#include "config/configuration.h"
#include "shell/main_window.h"
#include "shell/tray_menu.h"
#include "toolkit/url/url.h"

namespace talvoro {

tk::Result<void> setup(tk::Application& app)
{
    // 1. The dashboard address must parse as an absolute URL.
    std::string address = dashboard_url();
    auto parsed = tk::url::parse(address);
    if (!parsed)
        return tk::Error { "invalid dashboard URL \"" + address + "\"" };

    // 2. The main window. Its load starts at once, before anything else is set up.
    auto window = app.create_window(main_window_desc(parsed->href()));
    if (!window)
        return window.error();

    // 3.–4. The tray menu and the tray entry.
    return create_tray_entry(app);
}

} // namespace talvoro
