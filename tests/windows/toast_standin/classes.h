#pragma once

// The three runtime classes the stand-in serves: Windows.Data.Xml.Dom.XmlDocument,
// Windows.UI.Notifications.ToastNotification and Windows.UI.Notifications.ToastNotificationManager.

#include <windows.h>

#include <hstring.h>

namespace toast_standin {

// DllGetActivationFactory's work: an IActivationFactory for the class, with one reference for the caller.
HRESULT activation_factory(HSTRING class_id, void** factory);

} // namespace toast_standin
