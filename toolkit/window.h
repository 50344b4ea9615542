#pragma once

// Windows with a web view: their description, the backend's native half, and the neutral handle that
// carries the rules every backend shares (show, focus).

#include "toolkit/image.h"
#include "toolkit/result.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tk {

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct WindowDesc {
    std::string label;
    // An absolute external address; the web view starts loading it at once.
    std::string url;
    std::string title;
    LogicalSize inner_size { 800, 600 };
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    // Document-start scripts of this window, run in every frame after the host's own page scripts.
    std::vector<std::string> init_scripts;
    std::optional<Image> icon;
    bool visible = true;
    bool focused = true;
};

// What a backend window can do. Everything runs on the main thread.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual bool is_visible() const = 0;
    virtual bool is_minimized() const = 0;
    virtual bool is_maximized() const = 0;
    // Whether the window is the active (foreground) window of the desktop.
    virtual bool is_focused() const = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    // Minimises the window; a hidden one is shown minimised.
    virtual Result<void> minimize() = 0;
    // Makes the window the foreground window; the backend retries where the desktop refuses once.
    virtual Result<void> bring_to_front() = 0;
    virtual Result<void> toggle_maximize() = 0;
    virtual std::string title() const = 0;
    virtual double scale_factor() const = 0;
    virtual PhysicalSize inner_size() const = 0;
};

// The neutral window handle. The application's window registry owns it; code that creates a window keeps
// no handle and finds it again by label.
class Window {
public:
    Window(std::string label, std::unique_ptr<NativeWindow> native);

    const std::string& label() const { return m_label; }
    NativeWindow& native() { return *m_native; }
    const NativeWindow& native() const { return *m_native; }

    // Makes the window visible. A window already marked visible is left alone, minimised or not.
    Result<void> show();
    // Brings the window to the foreground, unless it is hidden, minimised or already in front.
    Result<void> focus();
    Result<void> hide() { return m_native->hide(); }

private:
    std::string m_label;
    std::unique_ptr<NativeWindow> m_native;
};

} // namespace tk
