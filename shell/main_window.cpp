#include "shell/main_window.h"

#include "bridge/scripts.h"
#include "config/identity.h"

namespace talvoro {

tk::WindowDesc main_window_desc(std::string dashboard_url)
{
    tk::WindowDesc desc;
    desc.label = main_window_label;
    desc.url = std::move(dashboard_url);
    desc.title = std::string(product_name);
    desc.inner_size = { 1200, 800 };
    desc.min_inner_size = tk::LogicalSize { 900, 600 };
    desc.init_scripts = { std::string(bridge::notify_bridge_js) };
    return desc;
}

} // namespace talvoro
