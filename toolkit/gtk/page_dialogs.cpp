#include "toolkit/gtk/page_dialogs.h"

#include "toolkit/answer_reminder.h"
#include "toolkit/application.h"
#include "toolkit/gtk/gobject_ptr.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <list>
#include <vector>

namespace tk::gtk {

namespace {

using Clock = AnswerReminder::Clock;
using Widgets = std::vector<GObjectPtr<GtkWidget>>;

// The view's children, its own internal ones included: the engine puts its script dialog there.
Widgets view_children(WebKitWebView* view)
{
    Widgets children;
    gtk_container_forall(
        GTK_CONTAINER(view),
        [](GtkWidget* child, gpointer data) {
            static_cast<Widgets*>(data)->push_back(GObjectPtr<GtkWidget>::ref(child));
        },
        &children);
    return children;
}

Widgets toplevel_windows()
{
    Widgets windows;
    GList* list = gtk_window_list_toplevels();
    for (GList* item = list; item; item = item->next)
        windows.push_back(GObjectPtr<GtkWidget>::ref(GTK_WIDGET(item->data)));
    g_list_free(list);
    return windows;
}

bool contains(const Widgets& widgets, GtkWidget* widget)
{
    return std::any_of(widgets.begin(), widgets.end(), [&](const auto& held) { return held.get() == widget; });
}

class Watch final : public PageDialogs {
public:
    Watch(Application& app, GtkWidget* window, WebKitWebView* view, const std::string& label);
    ~Watch() override;

private:
    enum class Kind { Script, Print };

    // A dialog that has just opened: what was there before it, so that the new widget is the dialog.
    struct Lookup {
        Watch* self;
        Kind kind;
        Widgets before;
        unsigned source = 0;
    };
    // A dialog on the screen, until its widget is destroyed.
    struct Shown {
        Watch* self;
        GObjectPtr<GtkWidget> widget;
        unsigned long handler = 0;
    };

    static gboolean script_dialog_cb(WebKitWebView* view, WebKitScriptDialog* dialog, Watch* self);
    static gboolean print_cb(WebKitWebView* view, WebKitPrintOperation* operation, Watch* self);
    static void is_active_cb(GtkWindow* window, GParamSpec* property, Watch* self);
    static gboolean look_up_cb(gpointer data);
    static void dialog_destroyed_cb(GtkWidget* widget, Shown* shown);
    static gboolean timer_cb(gpointer data);

    void opened(Kind kind);
    void look_up(Lookup& lookup);
    void carry_out(AnswerReminder::Action action);
    void arm_timer();

    Application& m_app;
    GObjectPtr<GtkWidget> m_window;
    GObjectPtr<WebKitWebView> m_view;
    std::string m_tag;
    AnswerReminder m_reminder;
    unsigned m_timer = 0;
    std::list<std::unique_ptr<Lookup>> m_lookups;
    std::list<std::unique_ptr<Shown>> m_shown;
};

Watch::Watch(Application& app, GtkWidget* window, WebKitWebView* view, const std::string& label)
    : m_app(app)
    , m_window(GObjectPtr<GtkWidget>::ref(window))
    , m_view(GObjectPtr<WebKitWebView>::ref(view))
    , m_tag("answer-reminder:" + label)
    , m_reminder(gtk_window_is_active(GTK_WINDOW(window)))
{
    g_signal_connect(view, "script-dialog", G_CALLBACK(script_dialog_cb), this);
    g_signal_connect(view, "print", G_CALLBACK(print_cb), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(is_active_cb), this);
}

Watch::~Watch()
{
    if (m_timer)
        g_source_remove(m_timer);
    for (auto& lookup : m_lookups)
        g_source_remove(lookup->source);
    for (auto& shown : m_shown)
        g_signal_handler_disconnect(shown->widget.get(), shown->handler);
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    g_signal_handlers_disconnect_by_data(m_window.get(), this);
    // The window goes, and its dialog with it.
    if (m_reminder.showing())
        m_app.withdraw_notification(m_tag);
}

gboolean Watch::script_dialog_cb(WebKitWebView*, WebKitScriptDialog*, Watch* self)
{
    self->opened(Kind::Script);
    // Not handled here: the engine shows its own dialog, as it always does.
    return FALSE;
}

gboolean Watch::print_cb(WebKitWebView*, WebKitPrintOperation*, Watch* self)
{
    self->opened(Kind::Print);
    return FALSE;
}

void Watch::is_active_cb(GtkWindow* window, GParamSpec*, Watch* self)
{
    if (gtk_window_is_active(window))
        self->carry_out(self->m_reminder.window_activated());
    else
        self->carry_out(self->m_reminder.window_deactivated(Clock::now()));
}

void Watch::opened(Kind kind)
{
    carry_out(m_reminder.dialog_opened(Clock::now()));
    // The engine builds its dialog after this signal: the script dialog at once, inside the view; the
    // print dialog as a window of its own, whose loop runs until it is answered. A high-priority idle runs
    // once the dialog is there and before any input could have answered it.
    auto lookup = std::make_unique<Lookup>();
    lookup->self = this;
    lookup->kind = kind;
    lookup->before = kind == Kind::Script ? view_children(m_view.get()) : toplevel_windows();
    lookup->source = g_idle_add_full(G_PRIORITY_HIGH, look_up_cb, lookup.get(), nullptr);
    m_lookups.push_back(std::move(lookup));
}

gboolean Watch::look_up_cb(gpointer data)
{
    auto* lookup = static_cast<Lookup*>(data);
    lookup->source = 0;
    Watch* self = lookup->self;
    auto it = std::find_if(
        self->m_lookups.begin(), self->m_lookups.end(), [&](const auto& held) { return held.get() == lookup; });
    std::unique_ptr<Lookup> owned = std::move(*it);
    self->m_lookups.erase(it);
    self->look_up(*owned);
    return G_SOURCE_REMOVE;
}

void Watch::look_up(Lookup& lookup)
{
    Widgets now = lookup.kind == Kind::Script ? view_children(m_view.get()) : toplevel_windows();
    GtkWidget* dialog = nullptr;
    for (const auto& widget : now) {
        if (contains(lookup.before, widget.get()))
            continue;
        if (lookup.kind == Kind::Print
            && gtk_window_get_transient_for(GTK_WINDOW(widget.get())) != GTK_WINDOW(m_window.get()))
            continue;
        dialog = widget.get();
        break;
    }
    if (!dialog) {
        // Nothing of it is on the screen (any more): the page is not waiting.
        carry_out(m_reminder.dialog_closed());
        return;
    }
    // The engine destroys its dialog once it is answered (the script dialog right after handing the
    // answer to the page), and when the view goes.
    auto shown = std::make_unique<Shown>();
    shown->self = this;
    shown->widget = GObjectPtr<GtkWidget>::ref(dialog);
    shown->handler = g_signal_connect(dialog, "destroy", G_CALLBACK(dialog_destroyed_cb), shown.get());
    m_shown.push_back(std::move(shown));
}

void Watch::dialog_destroyed_cb(GtkWidget*, Shown* shown)
{
    Watch* self = shown->self;
    g_signal_handler_disconnect(shown->widget.get(), shown->handler);
    self->m_shown.remove_if([&](const auto& held) { return held.get() == shown; });
    self->carry_out(self->m_reminder.dialog_closed());
}

gboolean Watch::timer_cb(gpointer data)
{
    auto* self = static_cast<Watch*>(data);
    self->m_timer = 0;
    self->carry_out(self->m_reminder.time_passed(Clock::now()));
    return G_SOURCE_REMOVE;
}

void Watch::carry_out(AnswerReminder::Action action)
{
    switch (action) {
    case AnswerReminder::Action::None:
        break;
    case AnswerReminder::Action::Show:
        // A reminder that cannot be shown has nobody else to tell.
        (void)m_app.show_notification(answer_reminder_notification(m_app.config().product_name, m_tag));
        break;
    case AnswerReminder::Action::Withdraw:
        m_app.withdraw_notification(m_tag);
        break;
    }
    arm_timer();
}

void Watch::arm_timer()
{
    if (m_timer) {
        g_source_remove(m_timer);
        m_timer = 0;
    }
    auto due = m_reminder.due();
    if (!due)
        return;
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    m_timer
        = g_timeout_add_full(G_PRIORITY_DEFAULT, guint(std::max<long long>(wait.count(), 0)), timer_cb, this, nullptr);
}

} // namespace

std::unique_ptr<PageDialogs> PageDialogs::watch(
    Application& app, GtkWidget* window, WebKitWebView* view, const std::string& label)
{
    return std::make_unique<Watch>(app, window, view, label);
}

} // namespace tk::gtk
