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
    // The document itself was answered with 502, 503 or 504: the server is there but not ready.
    ServerUnavailable,
    Certificate,
    // Cancelled by the user or superseded by another load.
    Cancelled,
    Other,
};

// Whether a failure of this kind is worth retrying without a person: the network or the server may come
// back by itself. A certificate error needs someone to look; a cancelled load was meant.
bool is_recoverable(LoadFailure failure);

// What an HTTP status of a top-level document amounts to: ServerUnavailable for 502, 503 and 504,
// nothing for any other status (a 404 or 500 is the server's considered answer, shown as it is).
std::optional<LoadFailure> failure_of_http_status(int status);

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
// engine begins (ours included), then exactly one of load_failed or load_succeeded for it. The engine's
// own error page for a failed load is not a load of the page: the backend does not report it.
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

    RecoveryStep load_started(TimePoint now);
    RecoveryStep load_failed(TimePoint now, std::string_view url, LoadFailure failure);
    RecoveryStep load_succeeded(TimePoint now);
    RecoveryStep network_changed(TimePoint now, NetworkState state);
    RecoveryStep timer_fired(TimePoint now);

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
};

} // namespace tk
