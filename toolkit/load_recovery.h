#pragma once

// Bringing a window's page back after a failed top-level load. A program whose only job is to notice new
// messages must not stay silent on an error page because one load met a network blip: the window tries
// the same address again, backing off, and at once when the network comes back. The backend only
// translates its engine's events into the calls below and carries out the steps they return; the rule
// itself lives here, once, with the clock passed in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tk {

// Why a top-level load failed, in the words every backend can translate its engine's errors into.
enum class LoadFailure {
    NameNotResolved,
    ConnectionRefused,
    // Reset, closed or aborted before a whole answer arrived.
    ConnectionReset,
    TimedOut,
    NetworkUnreachable,
    // The document itself was answered with a status that says the server is there but not ready now
    // (500, 502 to 504, 520 to 527, 429).
    ServerUnavailable,
    Certificate,
    // Superseded by another load. A load the engine cancelled by itself (it gave up waiting) is TimedOut:
    // the backend or the rule below tells the two apart.
    Cancelled,
    Other,
};

// Whether a failure of this kind is worth retrying without a person: the network or the server may come
// back by itself. A certificate error needs someone to look; a cancelled load was meant.
bool is_recoverable(LoadFailure failure);

// What an HTTP status of a top-level document amounts to: ServerUnavailable for the statuses of a server
// (or the proxy in front of it) that is there but cannot answer now: 500, 502, 503, 504, the 520 to 527
// of proxies that cannot reach their origin, and 429 (too many requests). Nothing for any other status:
// a 404 or 403 is the server's considered answer, shown as it is.
std::optional<LoadFailure> failure_of_http_status(int status);

// A server's Retry-After is honoured up to this long; a longer one would leave the operator without
// messages for longer than any outage worth waiting out.
inline constexpr std::chrono::minutes longest_retry_after { 5 };

enum class NetworkState { Down, Up };

// What the backend does next, answered by every event.
struct RecoveryStep {
    enum class Kind {
        // Carry on as before (a timer already armed stays armed).
        Nothing,
        // Arm the one retry timer to fire after `delay` (replacing one already armed).
        Wait,
        // Drop any armed timer and load `url` in the window now.
        Retry,
        // Drop any armed timer; no retry is due.
        Stop,
    };
    Kind kind = Kind::Nothing;
    std::chrono::milliseconds delay { 0 };
    std::string url;

    bool operator==(const RecoveryStep&) const = default;
};

struct RecoveryTimes {
    std::chrono::milliseconds first { 2000 };
    std::chrono::milliseconds longest { 30000 };
};

// One window's recovery. Events come in the engine's order: load_started for every top-level load the
// engine begins (ours included; a redirect is not a new load), then one of load_failed or
// load_succeeded for it. The engine's own error page for a failed load is not a load of the page: the
// backend does not report it. A load reported Cancelled while no later load has started is one the engine
// gave up by itself (a connection or handshake that stalled): it is retried like a timeout.
class LoadRecovery {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    enum class State {
        // Nothing failed, or nothing is left to retry.
        Idle,
        // A recoverable failure is on screen; the retry timer runs.
        Waiting,
        // Our retry's load is in flight.
        Trying,
    };

    // `home_url` is the window's own address: only pages of its origin are retried.
    explicit LoadRecovery(std::string_view home_url, RecoveryTimes times = {});

    // `url`: the address the load began with, before any redirect (empty when the engine does not say).
    RecoveryStep load_started(TimePoint now, std::string_view url = {});
    // `url`: where the load failed, after its redirects. `retry_after`: what the server's Retry-After asked.
    RecoveryStep load_failed(TimePoint now, std::string_view url, LoadFailure failure,
        std::optional<std::chrono::milliseconds> retry_after = std::nullopt);
    RecoveryStep load_succeeded(TimePoint now);
    RecoveryStep network_changed(TimePoint now, NetworkState state);
    RecoveryStep timer_fired(TimePoint now);
    // The system has woken from sleep: like the network coming back, a failed page is tried at once.
    RecoveryStep resumed(TimePoint now);

    State state() const { return m_state; }
    // The delay the next recoverable failure will wait.
    std::chrono::milliseconds next_delay() const { return m_next_delay; }

private:
    RecoveryStep retry_now();
    bool is_home_origin(std::string_view url) const;

    std::string m_home_origin;
    RecoveryTimes m_times;
    State m_state = State::Idle;
    std::chrono::milliseconds m_next_delay;
    TimePoint m_due {};
    std::string m_url;
    NetworkState m_network = NetworkState::Up;
    // Set between a Retry step and the engine's start of that load, so the start is known as ours.
    bool m_own_start_expected = false;
    // Loads started and not yet ended: a second one means the first was superseded.
    int m_loads_in_flight = 0;
    // The address the newest load began with.
    std::string m_started_url;
};

} // namespace tk
