/* Measurement only, never shipped: prices the host's JavaScript context that the engine makes for
 * page messages. WebKitGTK deserialises every script message (and serialises its reply) in one shared
 * JavaScript context of the UI process, which it drops after a while without a message and makes
 * anew (JSGlobalContextCreateInGroup: a new global object, its GC heap filling up) for the next
 * one: on a dashboard that gets a message every 15 s, one context is built and torn down per message.
 * Preloaded into the host, this keeps the first context the host's main thread creates (one reference
 * of its own) and hands it out again, so what is left of the host's per-message work is everything
 * else. Other processes (the engine's helpers inherit the preload) and other threads are left alone.
 *
 *   gcc -shared -fPIC -O2 -o keep_jsc_context.so keep_jsc_context.c -ldl
 *
 * The harness starts a target by its path, so a build "with" the shim is a two-line wrapper given
 * to `python3 -m host_per_message --target keep=/path/to/wrapper`:
 *
 *   #!/bin/sh
 *   LD_PRELOAD=/path/to/keep_jsc_context.so exec /path/to/talvoro-chat "$@"
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <string.h>
#include <unistd.h>

typedef const void* JSContextGroupRef;
typedef void* JSClassRef;
typedef void* JSGlobalContextRef;

static int host_main_thread(void)
{
    return gettid() == getpid() && strcmp(program_invocation_short_name, "talvoro-chat") == 0;
}

/* The group is the VM: kept as well, so that no VM is built per message either. */
JSContextGroupRef JSContextGroupCreate(void)
{
    static JSContextGroupRef (*real)(void);
    static JSContextGroupRef (*retain)(JSContextGroupRef);
    static JSContextGroupRef kept;
    if (!real) {
        real = (JSContextGroupRef(*)(void))dlsym(RTLD_NEXT, "JSContextGroupCreate");
        retain = (JSContextGroupRef(*)(JSContextGroupRef))dlsym(RTLD_NEXT, "JSContextGroupRetain");
    }
    if (!host_main_thread())
        return real();
    if (!kept)
        kept = retain(real());
    return retain(kept);
}

JSGlobalContextRef JSGlobalContextCreateInGroup(JSContextGroupRef group, JSClassRef global_class)
{
    static JSGlobalContextRef (*real)(JSContextGroupRef, JSClassRef);
    static JSGlobalContextRef (*retain)(JSGlobalContextRef);
    static JSGlobalContextRef kept;
    if (!real) {
        real = (JSGlobalContextRef(*)(JSContextGroupRef, JSClassRef))dlsym(RTLD_NEXT, "JSGlobalContextCreateInGroup");
        retain = (JSGlobalContextRef(*)(JSGlobalContextRef))dlsym(RTLD_NEXT, "JSGlobalContextRetain");
    }
    if (!host_main_thread() || global_class)
        return real(group, global_class);
    if (!kept)
        kept = retain(real(group, global_class));
    return retain(kept);
}
