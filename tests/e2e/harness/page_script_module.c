/* A GTK module that the e2e harness loads into the unchanged program (GTK_MODULES) to run one
 * script in the page world of a document that has no script of its own, such as the start page.
 * Whenever a web view of the program finishes loading TALVORO_E2E_SCRIPT_URL at its top level, it
 * evaluates TALVORO_E2E_SCRIPT there, as the page's own code would run. The script's calls then go
 * the ordinary way and are judged by the address the engine reports. No inspector is needed, so
 * release builds are driven too. */

#include <gtk/gtk.h>
#include <string.h>
#include <webkit2/webkit2.h>

static char* script_url;
static char* script;

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
{
    (void)data;
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_FINISHED && uri && strcmp(uri, script_url) == 0)
        webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

/* Every widget passes through "realize"; the web views among them are watched from then on. */
static gboolean on_realize(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer data)
{
    (void)hint;
    (void)data;
    GObject* widget = count > 0 ? g_value_get_object(&values[0]) : NULL;
    if (WEBKIT_IS_WEB_VIEW(widget) && !g_object_get_data(widget, "talvoro-e2e-watched")) {
        g_object_set_data(widget, "talvoro-e2e-watched", GINT_TO_POINTER(1));
        g_signal_connect(widget, "load-changed", G_CALLBACK(on_load_changed), NULL);
    }
    return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv)
{
    (void)argc;
    (void)argv;
    /* The engine's web processes inherit the environment: the module belongs to the program alone. */
    g_unsetenv("GTK_MODULES");
    script_url = g_strdup(g_getenv("TALVORO_E2E_SCRIPT_URL"));
    script = g_strdup(g_getenv("TALVORO_E2E_SCRIPT"));
    if (!script_url || !script)
        return;
    /* The widget class is not made yet when GTK loads its modules; its signals come with it. */
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, NULL, NULL);
}
