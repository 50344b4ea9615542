// The tray of the Windows program without its window: the real backend and the real set-up of the tray
// entry and its menu handler, so a test can click them under wine, where the program itself never gets
// that far (its window needs the WebView2 Runtime). Every menu choice is printed as "menu: <id>".

#include "config/configuration.h"
#include "shell/tray_menu.h"
#include "toolkit/application.h"
#include "toolkit/builder.h"
#include "toolkit/platform.h"

#include <cstdio>
#include <string>

int main()
{
    auto configuration = talvoro::build_configuration();
    if (!configuration) {
        std::fprintf(stderr, "configuration: %s\n", configuration.error().message.c_str());
        return 101;
    }
    tk::Builder builder;
    builder.setup([](tk::Application& app) -> tk::Result<void> {
        app.add_menu_listener([](tk::Application&, std::string_view id) {
            std::printf("menu: %.*s\n", int(id.size()), id.data());
            std::fflush(stdout);
        });
        TK_TRY(talvoro::create_tray_entry(app));
        std::printf("tray ready\n");
        std::fflush(stdout);
        return tk::success();
    });
    auto outcome = builder.run(*configuration.value(), tk::make_platform_backend());
    if (auto* failure = std::get_if<tk::StartupFailure>(&outcome)) {
        std::fprintf(stderr, "start-up failed: %s\n", failure->error.message.c_str());
        return 101;
    }
    return std::get<int>(outcome);
}
