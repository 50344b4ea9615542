#include "toolkit/gtk/navigation_policy.h"

#include "toolkit/web_policy.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

namespace tk::gtk {

namespace {

struct Policy {
    std::string home_url;
};

void open_in_browser(const char* uri)
{
    // Finding and starting the handler can take a while (or wait on the bus): not on the main loop.
    g_app_info_launch_default_for_uri_async(
        uri, nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) { g_app_info_launch_default_for_uri_finish(result, nullptr); },
        nullptr);
}

NavigationCause cause_of(WebKitNavigationAction* action)
{
    if (webkit_navigation_action_is_redirect(action))
        return NavigationCause::Redirect;
    switch (webkit_navigation_action_get_navigation_type(action)) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
        return NavigationCause::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
        return NavigationCause::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
        return NavigationCause::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
        return NavigationCause::Reload;
    default:
        return NavigationCause::Other;
    }
}

// A new window the user asked for opens in the browser; one no user asked for (a page's script, or a
// third party's frame in it) is refused.
void new_window(WebKitNavigationAction* action)
{
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && webkit_navigation_action_is_user_gesture(action) && opens_in_browser(uri))
        open_in_browser(uri);
}

gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, Policy* policy)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action
        = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // A link with a new-window target.
        new_window(action);
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri
        || !leaves_for_browser(
            uri, policy->home_url, cause_of(action), webkit_navigation_action_is_user_gesture(action)))
        return FALSE;
    open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// window.open(): the engine asks for a view to show the new window in; none is given.
WebKitWebView* create_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    new_window(action);
    return nullptr;
}

} // namespace

void install_navigation_policy(WebKitWebView* view, std::string_view home_url)
{
    auto* policy = new Policy { std::string(home_url) };
    g_signal_connect_data(
        view, "decide-policy", G_CALLBACK(decide_policy_cb), policy,
        [](gpointer data, GClosure*) { delete static_cast<Policy*>(data); }, GConnectFlags(0));
    g_signal_connect(view, "create", G_CALLBACK(create_cb), nullptr);
}

} // namespace tk::gtk
