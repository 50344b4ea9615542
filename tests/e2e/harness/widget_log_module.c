/* A GTK module that the e2e harness loads into the unchanged program (GTK_MODULES) to tell what its own
 * widgets show, which no page and no screenshot reads reliably: each text a label takes, each time a
 * revealer's child comes into view or leaves it, and which widget of a window has the keyboard focus.
 * One line per event goes to the file TALVORO_E2E_WIDGET_LOG, tab-separated:
 *   label <text> | revealed <0|1> | focus <type name of the focused widget, or "none">
 */

#include <gtk/gtk.h>
#include <stdio.h>

static FILE* out;

static void write_line(const char* what, const char* value)
{
    fprintf(out, "%s\t%s\n", what, value ? value : "");
    fflush(out);
}

static void on_label(GObject* label, GParamSpec* property, gpointer data)
{
    (void)property;
    (void)data;
    write_line("label", gtk_label_get_text(GTK_LABEL(label)));
}

static void on_revealed(GObject* revealer, GParamSpec* property, gpointer data)
{
    (void)property;
    (void)data;
    write_line("revealed", gtk_revealer_get_child_revealed(GTK_REVEALER(revealer)) ? "1" : "0");
}

static void on_set_focus(GtkWindow* window, GtkWidget* widget, gpointer data)
{
    (void)window;
    (void)data;
    write_line("focus", widget ? G_OBJECT_TYPE_NAME(widget) : "none");
}

/* Every widget passes through "realize"; the ones of interest are watched from then on. */
static gboolean on_realize(GSignalInvocationHint* hint, guint count, const GValue* values, gpointer data)
{
    (void)hint;
    (void)data;
    GObject* widget = count > 0 ? g_value_get_object(&values[0]) : NULL;
    if (!widget || g_object_get_data(widget, "talvoro-e2e-logged"))
        return TRUE;
    g_object_set_data(widget, "talvoro-e2e-logged", GINT_TO_POINTER(1));
    if (GTK_IS_LABEL(widget)) {
        g_signal_connect(widget, "notify::label", G_CALLBACK(on_label), NULL);
        on_label(widget, NULL, NULL);
    } else if (GTK_IS_REVEALER(widget)) {
        g_signal_connect(widget, "notify::child-revealed", G_CALLBACK(on_revealed), NULL);
    } else if (GTK_IS_WINDOW(widget)) {
        g_signal_connect(widget, "set-focus", G_CALLBACK(on_set_focus), NULL);
    }
    return TRUE;
}

G_MODULE_EXPORT void gtk_module_init(gint* argc, gchar*** argv)
{
    (void)argc;
    (void)argv;
    /* The engine's web processes inherit the environment: the module belongs to the program alone. */
    g_unsetenv("GTK_MODULES");
    const char* path = g_getenv("TALVORO_E2E_WIDGET_LOG");
    if (!path || !(out = fopen(path, "a")))
        return;
    /* The widget class is not made yet when GTK loads its modules; its signals come with it. */
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, NULL, NULL);
}
