#pragma once

// The toast XML document of one desktop notification on Windows. Platform-neutral text building, so the
// document can be checked anywhere; the Windows backend only loads it and hands it to the notifier.

#include <string>
#include <string_view>

namespace tk::notify {

// Windows 10 and later know the adaptive "ToastGeneric" template; older versions only the fixed layouts,
// of which "ToastText04" has a title line and two text lines.
[[nodiscard]] std::string_view toast_template_for(unsigned windows_major_version);

// Text escaped for element content or a quoted attribute value. Characters that XML 1.0 cannot carry at
// all (C0 controls other than tab, line feed and carriage return; U+FFFE and U+FFFF) become U+FFFD, so a
// stray control character in a page's text cannot make the whole toast unloadable.
[[nodiscard]] std::string xml_escape(std::string_view text);

// <toast duration="short"> with one binding holding the title, an empty subtitle line and the body, and
// silent audio: no image, actions, launch argument, tag or group.
[[nodiscard]] std::string toast_xml(std::string_view title, std::string_view body, unsigned windows_major_version);

} // namespace tk::notify
