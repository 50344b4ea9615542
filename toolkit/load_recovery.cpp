#include "toolkit/load_recovery.h"

#include "toolkit/web_policy.h"

#include <algorithm>

namespace tk {

namespace {

RecoveryStep step(RecoveryStep::Kind kind)
{
    return RecoveryStep { kind, {}, {} };
}

} // namespace

bool is_recoverable(LoadFailure failure)
{
    switch (failure) {
    case LoadFailure::NameNotResolved:
    case LoadFailure::ConnectionRefused:
    case LoadFailure::ConnectionReset:
    case LoadFailure::TimedOut:
    case LoadFailure::NetworkUnreachable:
    case LoadFailure::ServerUnavailable:
        return true;
    case LoadFailure::Certificate:
    case LoadFailure::Cancelled:
    case LoadFailure::Other:
        return false;
    }
    return false;
}

std::optional<LoadFailure> failure_of_http_status(int status)
{
    if (status == 500 || (status >= 502 && status <= 504) || (status >= 520 && status <= 527) || status == 429)
        return LoadFailure::ServerUnavailable;
    return std::nullopt;
}

LoadRecovery::LoadRecovery(std::string_view home_url, RecoveryTimes times)
    : m_home_origin(origin_of(home_url))
    , m_times(times)
    , m_next_delay(times.first)
{
}

bool LoadRecovery::is_home_origin(std::string_view address) const
{
    // An opaque origin ("null", also what an address that does not parse has) is never the same origin.
    return m_home_origin != "null" && origin_of(address) == m_home_origin;
}

RecoveryStep LoadRecovery::retry_now()
{
    m_state = State::Trying;
    m_own_start_expected = true;
    return RecoveryStep { RecoveryStep::Kind::Retry, {}, m_url };
}

RecoveryStep LoadRecovery::load_started(TimePoint, std::string_view url)
{
    ++m_loads_in_flight;
    m_started_url = std::string(url);
    if (m_own_start_expected) {
        m_own_start_expected = false;
        return step(RecoveryStep::Kind::Nothing);
    }
    if (m_state == State::Waiting) {
        // The page (or the user) loads something by itself: its outcome decides, and no try of ours
        // may run beside it.
        m_state = State::Idle;
        return step(RecoveryStep::Kind::Stop);
    }
    // Trying: another load superseded ours; the engine reports ours as cancelled. Idle: an ordinary load.
    return step(RecoveryStep::Kind::Nothing);
}

RecoveryStep LoadRecovery::load_failed(
    TimePoint now, std::string_view address, LoadFailure failure, std::optional<std::chrono::milliseconds> retry_after)
{
    m_own_start_expected = false;
    const bool superseded = m_loads_in_flight > 1;
    m_loads_in_flight = std::max(0, m_loads_in_flight - 1);
    // Nobody replaced it: the engine gave up by itself.
    if (failure == LoadFailure::Cancelled && !superseded)
        failure = LoadFailure::TimedOut;
    // A load that began at the hub and ended elsewhere (a sign-in page the hub sent the window to) is
    // the hub's to try again, at the address it began with.
    if (!is_home_origin(address) && is_home_origin(m_started_url))
        address = m_started_url;
    if (!is_recoverable(failure) || !is_home_origin(address)) {
        // Nothing to retry; the back-off is kept, since only a good load proves the trouble is over.
        m_state = State::Idle;
        return step(RecoveryStep::Kind::Stop);
    }
    m_url = std::string(address);
    m_state = State::Waiting;
    // A server that says when to come back is believed, within reason, when it asks for longer.
    const std::chrono::milliseconds delay = std::max(m_next_delay,
        std::min<std::chrono::milliseconds>(retry_after.value_or(std::chrono::milliseconds(0)), longest_retry_after));
    m_next_delay = std::min(m_next_delay * 2, m_times.longest);
    m_due = now + delay;
    // The timer runs whatever the desktop says of the network: one that never reports the network back
    // must not stop the tries.
    return RecoveryStep { RecoveryStep::Kind::Wait, delay, {} };
}

RecoveryStep LoadRecovery::load_succeeded(TimePoint)
{
    m_own_start_expected = false;
    // A good load ends whatever was still counted as under way.
    m_loads_in_flight = 0;
    m_next_delay = m_times.first;
    const bool was_idle = m_state == State::Idle;
    m_state = State::Idle;
    return step(was_idle ? RecoveryStep::Kind::Nothing : RecoveryStep::Kind::Stop);
}

RecoveryStep LoadRecovery::network_changed(TimePoint, NetworkState state)
{
    const bool came_back = m_network == NetworkState::Down && state == NetworkState::Up;
    m_network = state;
    if (came_back && m_state == State::Waiting)
        return retry_now();
    return step(RecoveryStep::Kind::Nothing);
}

RecoveryStep LoadRecovery::resumed(TimePoint)
{
    // Timers did not run during the sleep, and the network may have been back for a while.
    if (m_state == State::Waiting)
        return retry_now();
    return step(RecoveryStep::Kind::Nothing);
}

RecoveryStep LoadRecovery::timer_fired(TimePoint now)
{
    if (m_state != State::Waiting)
        return step(RecoveryStep::Kind::Nothing);
    if (now < m_due) {
        // A timer that fires early (coarse timers round to whole seconds) waits for the rest.
        return RecoveryStep { RecoveryStep::Kind::Wait, std::chrono::ceil<std::chrono::milliseconds>(m_due - now), {} };
    }
    return retry_now();
}

} // namespace tk
