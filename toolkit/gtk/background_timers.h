#pragma once

// Page timers that keep their pace while the window is minimised or hidden.

typedef struct _WebKitSettings WebKitSettings;

namespace tk::gtk {

// The engine aligns every timer of a page it considers hidden (window minimised or unmapped) to whole
// seconds past its due time, so a dashboard polling every 2 s polls every 3 s. Our window exists to
// notice new messages in the background: switch that throttling off for its view.
void keep_timers_running_when_hidden(WebKitSettings* settings);

} // namespace tk::gtk
