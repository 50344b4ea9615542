/*
 * Runs functions later on one thread's message loop, by way of a hidden message-only window.
 * post_task() puts the function in a locked queue and posts a message that carries nothing;
 * window_proc() takes the oldest function for each message, so tasks run in the order they were
 * queued. run_after() files its function under a timer id instead. The window is created on first
 * use, and its thread runs everything.
 */
#include "tasks.h"

#include <windows.h>

#include <deque>
#include <map>
#include <mutex>

namespace standin {

namespace {

constexpr UINT run_message = WM_APP + 7;

struct Queue {
    HWND window = nullptr;
    // Tasks may come from the engine connection's reader thread; timers only from the message loop's own.
    std::mutex mutex;
    std::deque<std::function<void()>> tasks;
    std::map<UINT_PTR, std::function<void()>> timers;
    UINT_PTR next_timer = 1;
};

Queue& queue()
{
    static Queue* instance = new Queue;
    return *instance;
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    Queue& q = queue();
    if (message == run_message) {
        std::function<void()> task;
        {
            std::lock_guard lock(q.mutex);
            if (q.tasks.empty())
                return 0;
            // Taken out under the lock but run after it is released, so a task may itself call
            // post_task().
            task = std::move(q.tasks.front());
            q.tasks.pop_front();
        }
        task();
        return 0;
    }
    if (message == WM_TIMER) {
        // A window timer repeats until killed; killing it first makes it fire once, even if the
        // task runs a message loop.
        KillTimer(window, wparam);
        auto found = q.timers.find(wparam);
        if (found != q.timers.end()) {
            auto task = std::move(found->second);
            // Erased before the call, because the task may call run_after() and change the map.
            q.timers.erase(found);
            task();
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

HWND task_window()
{
    Queue& q = queue();
    if (!q.window) {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&window_proc), &self);
        WNDCLASSEXW window_class {};
        window_class.cbSize = sizeof(window_class);
        window_class.lpfnWndProc = window_proc;
        window_class.hInstance = self;
        window_class.lpszClassName = L"TalvoroWebView2StandIn";
        RegisterClassExW(&window_class);
        q.window
            = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, self, nullptr);
    }
    return q.window;
}

} // namespace

void post_task(std::function<void()> task)
{
    Queue& q = queue();
    HWND window = q.window ? q.window : task_window(); // made by the first caller, on the message loop's thread
    {
        std::lock_guard lock(q.mutex);
        q.tasks.push_back(std::move(task));
    }
    PostMessageW(window, run_message, 0, 0);
}

void run_after(unsigned milliseconds, std::function<void()> task)
{
    Queue& q = queue();
    HWND window = task_window();
    UINT_PTR id = q.next_timer++;
    q.timers[id] = std::move(task);
    SetTimer(window, id, milliseconds, nullptr);
}

} // namespace standin
