#include "toolkit/gtk/background_timers.h"

#include <webkit2/webkit2.h>

#include <cstring>

namespace tk::gtk {

namespace {

// WebCore's Page::updateTimerThrottlingState: a page that is visually idle (not visible) gets
// DOMTimer::hiddenPageAlignmentInterval() (1 s) as its timer alignment, unless this embedder feature is
// off. WebKitGTK offers it through the feature list (webkit_settings_set_feature_enabled, 2.42 and later).
constexpr const char* hidden_page_throttling = "HiddenPageDOMTimerThrottling";

} // namespace

void keep_timers_running_when_hidden(WebKitSettings* settings)
{
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), hidden_page_throttling) == 0)
            webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
    webkit_feature_list_unref(features);
}

} // namespace tk::gtk
