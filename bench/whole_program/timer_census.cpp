// A preload library for the whole-program benchmark: it notes every timer that code in the process
// arms on a GLib main context, with the library (or program) that asked for it, so the benchmark can
// tell the engine's and the toolkit libraries' timers from the program's own.
//
//   LD_PRELOAD=libtalvoro_timer_census.so TALVORO_TIMER_CENSUS=/folder program
// writes /folder/timers.<pid>: one line per timer, "<monotonic s> <ms> <main|other> <caller> <name>".
// Only calls that cross a library boundary are seen, which is exactly what tells callers apart.

#include <dlfcn.h>
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

template<typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void note(void* caller, long delay_ms, bool on_main_context, const char* name)
{
    const char* folder = std::getenv("TALVORO_TIMER_CENSUS");
    if (!folder)
        return;
    char path[4096];
    std::snprintf(path, sizeof path, "%s/timers.%d", folder, int(getpid()));
    FILE* out = std::fopen(path, "a");
    if (!out)
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    Dl_info info {};
    const char* where = dladdr(caller, &info) && info.dli_fname ? info.dli_fname : "?";
    std::fprintf(out, "%ld.%06ld %ld %s %s %s\n", long(now.tv_sec), long(now.tv_nsec / 1000), delay_ms,
        on_main_context ? "main" : "other", where, name && *name ? name : "-");
    std::fclose(out);
}

} // namespace

extern "C" {

guint g_timeout_add_full(gint priority, guint interval, GSourceFunc function, gpointer data, GDestroyNotify notify)
{
    static auto real = next<guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify)>("g_timeout_add_full");
    note(__builtin_return_address(0), interval, true, "g_timeout_add");
    return real(priority, interval, function, data, notify);
}

guint g_timeout_add(guint interval, GSourceFunc function, gpointer data)
{
    static auto real = next<guint (*)(guint, GSourceFunc, gpointer)>("g_timeout_add");
    note(__builtin_return_address(0), interval, true, "g_timeout_add");
    return real(interval, function, data);
}

guint g_timeout_add_seconds_full(
    gint priority, guint interval, GSourceFunc function, gpointer data, GDestroyNotify notify)
{
    static auto real
        = next<guint (*)(gint, guint, GSourceFunc, gpointer, GDestroyNotify)>("g_timeout_add_seconds_full");
    note(__builtin_return_address(0), long(interval) * 1000, true, "g_timeout_add_seconds");
    return real(priority, interval, function, data, notify);
}

guint g_timeout_add_seconds(guint interval, GSourceFunc function, gpointer data)
{
    static auto real = next<guint (*)(guint, GSourceFunc, gpointer)>("g_timeout_add_seconds");
    note(__builtin_return_address(0), long(interval) * 1000, true, "g_timeout_add_seconds");
    return real(interval, function, data);
}

// Sources made here are attached later, to a context the census does not see: "other".
GSource* g_timeout_source_new(guint interval)
{
    static auto real = next<GSource* (*)(guint)>("g_timeout_source_new");
    note(__builtin_return_address(0), interval, false, "g_timeout_source_new");
    return real(interval);
}

GSource* g_timeout_source_new_seconds(guint interval)
{
    static auto real = next<GSource* (*)(guint)>("g_timeout_source_new_seconds");
    note(__builtin_return_address(0), long(interval) * 1000, false, "g_timeout_source_new_seconds");
    return real(interval);
}

// WebKit's run-loop timers are sources with a ready time.
void g_source_set_ready_time(GSource* source, gint64 ready_time)
{
    static auto real = next<void (*)(GSource*, gint64)>("g_source_set_ready_time");
    if (ready_time >= 0) {
        GMainContext* context = g_source_get_context(source);
        bool on_main = context == nullptr || context == g_main_context_default();
        note(__builtin_return_address(0), long((ready_time - g_get_monotonic_time()) / 1000), on_main,
            g_source_get_name(source));
    }
    real(source, ready_time);
}

} // extern "C"
