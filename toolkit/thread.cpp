#include "toolkit/thread.h"

#include <cstring>
#include <pthread.h>

namespace tk {

namespace {

void* trampoline(void* data)
{
    (*static_cast<std::function<void()>*>(data))();
    return nullptr;
}

} // namespace

Result<void> run_on_thread_with_stack(size_t stack_bytes, std::function<void()> work)
{
    // std::thread cannot set a stack size; POSIX threads can (winpthreads too, on the Windows build).
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes))
        return Error { std::strerror(error) };
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread {};
    if (!error)
        error = pthread_create(&thread, &attributes, trampoline, &work);
    pthread_attr_destroy(&attributes);
    if (error)
        return Error { std::strerror(error) };
    pthread_join(thread, nullptr);
    return success();
}

} // namespace tk
