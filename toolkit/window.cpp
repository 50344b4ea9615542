/*
 * Checks the native window's state first, and forwards show and focus requests only when they
 * apply.
 */
#include "toolkit/window.h"

namespace tk {

Window::Window(std::string label, std::unique_ptr<NativeWindow> native)
    : m_label(std::move(label))
    , m_native(std::move(native))
{
}

Result<void> Window::show()
{
    if (m_native->is_visible())
        return success();
    return m_native->show();
}

Result<void> Window::focus()
{
    // Skipping returns success too, so success doesn't prove the window is in front.
    if (!m_native->is_visible() || m_native->is_minimized() || m_native->is_focused())
        return success();
    return m_native->bring_to_front();
}

} // namespace tk
