#pragma once

// Plug-ins add host interfaces: a name (the interface part of call names), a page script injected after
// the general page API, and a table of operations.

#include "toolkit/json.h"
#include "toolkit/page_class.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tk {

class Application;

// Who is calling. Every field comes from the engine or from the host's own bookkeeping, never from
// anything the page sent.
struct CallContext {
    std::string window_label;
    std::string webview_label;
    PageClass page_class = PageClass::Remote;
    std::string page_url;
};

// How a call was answered: with a value, or with an error text.
enum class Outcome : bool { Rejected, Resolved };

// The answer to one page call; a call is answered exactly once. Answering again is ignored, and a reply
// dropped unanswered answers with an error, so a page never waits forever.
class Reply {
public:
    using Sink = std::function<void(Outcome outcome, Json value_or_error)>;

    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept = default;
    Reply& operator=(Reply&&) noexcept = default;
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply();

    void resolve(Json value);
    void reject(std::string message);
    bool answered() const { return !m_sink; }

private:
    Sink m_sink;
};

using Operation = std::function<void(Application&, const CallContext&, const Json& args, Reply reply)>;

struct Plugin {
    std::string name;
    std::string page_script;
    std::map<std::string, Operation, std::less<>> operations;
    // Runs once when the application is assembled.
    std::function<void(Application&)> initialize;
};

} // namespace tk
