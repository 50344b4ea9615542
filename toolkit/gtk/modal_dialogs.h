#pragma once

typedef struct _GtkWindow GtkWindow;

namespace tk::gtk {

// Answers the visible modal dialogs with Cancel: those transient for `parent`, or every one when it is
// null. Such a dialog (the print dialog above all) usually runs a main loop of its own inside ours until
// it is answered; answered, that loop returns and the stack unwinds to the main loop.
void cancel_modal_dialogs(GtkWindow* parent = nullptr);

// GTK drops the window manager's close request for a window while a modal dialog of it holds the input,
// so closing the window during the print dialog would do nothing. From here on such a request answers the
// window's dialogs with Cancel and then closes the window as the window manager asked.
void close_windows_past_their_modal_dialogs();

} // namespace tk::gtk
