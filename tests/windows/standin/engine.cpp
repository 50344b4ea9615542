// The stand-in's end of the relay connection: Winsock over loopback, a reader thread that hands every line
// to the message loop, and the replies matched to their ops.

#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine.h"

#include "log.h"
#include "object.h"
#include "tasks.h"

#include <windows.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace standin::engine {

namespace {

// Only `lines` is guarded by the mutex. The ids, the waiting replies and the handler are used
// without a lock, so connect, call, on_event and the message loop have to share one thread.
struct Connection {
    SOCKET socket = INVALID_SOCKET;
    // Set by the first attempt and never cleared, so a failed connect is final for the process.
    bool tried = false;
    int64_t next_id = 1;
    std::map<int64_t, Reply> waiting;
    std::function<void(const nlohmann::json&)> handler;
    // Lines the reader thread received, for the message loop.
    std::mutex mutex;
    std::deque<std::string> lines;
};

Connection& connection()
{
    static Connection* instance = new Connection; // used while the process ends: never destroyed
    return *instance;
}

std::string address_text()
{
    wchar_t text[128];
    DWORD length = GetEnvironmentVariableW(L"TALVORO_WEBVIEW2_ENGINE", text, 128);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, terminator included. So 127 characters give 127 and fit, while 128 give 129 and
    // count as unset.
    if (length == 0 || length >= 128)
        return {};
    return utf8(text);
}

void deliver(const std::string& line)
{
    Connection& c = connection();
    // With exceptions switched off, bad input comes back as a discarded value.
    nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        log_event("scenario-error", { { "message", "the relay sent what is not JSON: " + line.substr(0, 200) } });
        return;
    }
    if (message.contains("reply")) {
        auto found = c.waiting.find(message["reply"].get<int64_t>());
        if (found == c.waiting.end())
            return;
        // Taken out of the map before it runs, because a reply may itself use call() and change
        // the map.
        Reply reply = std::move(found->second);
        c.waiting.erase(found);
        if (reply)
            reply(message);
    } else if (c.handler) {
        c.handler(message);
    }
}

void drain()
{
    Connection& c = connection();
    std::deque<std::string> lines;
    {
        // The lock is held just for the swap, so handlers run without it and the reader can go on
        // queueing. A drain that finds the queue already emptied by an earlier one does nothing.
        std::lock_guard lock(c.mutex);
        lines.swap(c.lines);
    }
    for (const std::string& line : lines)
        deliver(line);
}

void read_lines(SOCKET socket)
{
    // Holds an unfinished line between reads. If one read ends in `{"reply":1}\n{"re`, the first
    // line is queued and `{"re` waits for the next bytes.
    std::string pending;
    char buffer[65536];
    for (;;) {
        int got = recv(socket, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        pending.append(buffer, size_t(got));
        size_t end;
        bool any = false;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::lock_guard lock(connection().mutex);
            connection().lines.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            any = true;
        }
        // One task per read is enough, however many lines it brought: drain takes the whole queue.
        if (any)
            post_task(drain);
    }
    // The relay is gone (or the process is ending): nothing more will come.
    std::lock_guard lock(connection().mutex);
    // Made up here and queued behind every received line, so the handler hears of it last. It has
    // no "reply" key, which is what sends it to the handler.
    connection().lines.push_back(R"({"event":"relay-gone"})");
    post_task(drain);
}

bool send_line(const std::string& line)
{
    Connection& c = connection();
    size_t sent = 0;
    // send may take only part of the data, so each round goes on from what was already sent.
    while (sent < line.size()) {
        int wrote = send(c.socket, line.data() + sent, int(line.size() - sent), 0);
        if (wrote <= 0)
            return false;
        sent += size_t(wrote);
    }
    return true;
}

} // namespace

bool enabled()
{
    return !address_text().empty();
}

bool connect()
{
    Connection& c = connection();
    if (c.tried)
        return c.socket != INVALID_SOCKET;
    c.tried = true;
    std::string text = address_text();
    size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return false;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.substr(0, colon).c_str(), text.substr(colon + 1).c_str(), &hints, &found) != 0)
        return false;
    SOCKET socket = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (socket != INVALID_SOCKET && ::connect(socket, found->ai_addr, int(found->ai_addrlen)) != 0) {
        closesocket(socket);
        socket = INVALID_SOCKET;
    }
    freeaddrinfo(found);
    if (socket == INVALID_SOCKET)
        return false;
    BOOL no_delay = TRUE;
    // Small lines go out at once instead of being held back to be joined with later ones.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&no_delay), sizeof(no_delay));
    c.socket = socket;
    // The task window belongs to this thread from here on: every reply and event comes back to it.
    post_task([] {});
    // Started after the empty task, so the reader's own post_task can't be the first. The thread
    // is never joined, which the undestroyed Connection allows.
    std::thread(read_lines, socket).detach();
    return true;
}

void call(const std::string& op, nlohmann::json fields, Reply on_reply)
{
    Connection& c = connection();
    if (!connect()) {
        // Posted, not called here, so that a failure too reaches the caller after call() has
        // returned.
        if (on_reply)
            post_task([on_reply] { on_reply({ { "error", "the relay cannot be reached" } }); });
        return;
    }
    int64_t id = c.next_id++;
    fields["id"] = id;
    fields["op"] = op;
    // An empty callback is stored as well; deliver then finds the id and simply drops it.
    c.waiting[id] = std::move(on_reply);
    // Bytes that are not valid UTF-8 are replaced instead of making dump throw. Line breaks inside
    // strings are escaped, so the one added here is the only one.
    if (!send_line(fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n")) {
        Reply reply = std::move(c.waiting[id]);
        c.waiting.erase(id);
        if (reply)
            post_task([reply] { reply({ { "error", "the relay connection is broken" } }); });
    }
}

void on_event(std::function<void(const nlohmann::json&)> handler)
{
    connection().handler = std::move(handler);
}

std::string unix_path(const wchar_t* windows_path)
{
    using ToUnix = char*(CDECL*)(const wchar_t*);
    // Only wine's kernel32 has this export; on Windows itself the lookup gives null and the result
    // is empty.
    auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!to_unix || !windows_path)
        return {};
    char* path = to_unix(windows_path);
    if (!path)
        return {};
    std::string result(path);
    // Wine allocates the path on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, path);
    return result;
}

} // namespace standin::engine
