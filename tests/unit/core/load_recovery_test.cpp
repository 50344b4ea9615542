// The recovery rule after a failed top-level load: which failures are retried, when, and that tries never
// overlap. Each row plays the engine's events at given times and checks the step every event returns.

#include "toolkit/load_recovery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tk::LoadFailure;
using tk::LoadRecovery;
using tk::NetworkState;
using tk::RecoveryStep;
using Kind = RecoveryStep::Kind;
using std::chrono::hours;
using std::chrono::minutes;
using State = LoadRecovery::State;

// The address the LoadRecovery under test is built with. Its origin, meaning scheme, host and
// port, decides which failures are retried: other_path shares it and is retried under its own
// address, while other_origin and other_port do not and are left alone.
constexpr const char* home = "https://hub.talvoro.it/dashboard-login/";
constexpr const char* other_path = "https://hub.talvoro.it/chat/?room=2";
constexpr const char* other_origin = "https://other.talvoro.test/dashboard-login/";
// An https address without a port means 443, so 8443 on the same host is a different origin.
constexpr const char* other_port = "https://hub.talvoro.it:8443/dashboard-login/";

// Used in two roles: as the address where a load from the hub fails after redirects, which is
// retried, and as the address where a load begins, which is not.
constexpr const char* sign_in = "https://login.talvoro.test/sso?from=hub";

// Each value stands for one call on LoadRecovery, except that NetworkDown and NetworkUp both go to
// network_changed with a different state.
enum class Event { Started, Failed, Succeeded, NetworkDown, NetworkUp, TimerFired, Resumed };

// One event and the step it must return. The helpers below fill it by position, so the order of
// the fields matters to them.
struct Play {
    // Counted from the start of the row, not from the previous event.
    std::chrono::milliseconds at;
    Event event;
    RecoveryStep expected;
    // Read for Failed events only, like retry_after; url is read for Started and Failed.
    LoadFailure failure = LoadFailure::ConnectionRefused;
    const char* url = home;
    std::optional<std::chrono::milliseconds> retry_after = std::nullopt;
};

RecoveryStep nothing()
{
    return { Kind::Nothing, {}, {} };
}
// Differs from nothing() in that something ends: a pending wait, a series of tries, or a failed
// load that will not be retried. A plain good load answers Nothing, but a good load that follows a
// retry answers Stop.
RecoveryStep stop()
{
    return { Kind::Stop, {}, {} };
}
// The delay counts from the event that returns it: a failure at 10 ms answered with 2 s makes the
// timer due at 2010 ms. A timer that fires too early, at 1500 ms of a 2 s wait, is answered with
// the remaining 500 ms.
RecoveryStep wait(std::chrono::milliseconds delay)
{
    return { Kind::Wait, delay, {} };
}
// The step carries the address to load, since a retry repeats the load that failed and that need
// not be home.
RecoveryStep retry(const char* url = home)
{
    return { Kind::Retry, {}, url };
}

Play started(std::chrono::milliseconds at, RecoveryStep expected = nothing(), const char* url = home)
{
    // LoadFailure::Other only fills the position before url; load_started is not given it.
    return { at, Event::Started, expected, LoadFailure::Other, url };
}
Play failed(std::chrono::milliseconds at, RecoveryStep expected, LoadFailure failure = LoadFailure::ConnectionRefused,
    const char* url = home)
{
    return { at, Event::Failed, expected, failure, url };
}
// The server said when to come back.
Play refused_after(std::chrono::milliseconds at, RecoveryStep expected, std::chrono::milliseconds retry_after)
{
    // The longer of the back-off step and the server's delay is waited, with the server's share
    // capped at 5 minutes, so 3 h becomes 5 min. The hint does not change the back-off itself:
    // after a 60 s wait, the next failure with a hint of 1 s waits 4 s, the ordinary second step.
    return { at, Event::Failed, expected, LoadFailure::ServerUnavailable, home, retry_after };
}
Play resumed(std::chrono::milliseconds at, RecoveryStep expected)
{
    // Waking skips the rest of a wait and retries at once; when nothing has failed, or while a try
    // is under way, it does nothing.
    return { at, Event::Resumed, expected };
}
Play succeeded(std::chrono::milliseconds at, RecoveryStep expected)
{
    // Only success sets the back-off to its beginning again, so the next failure after it waits 2
    // s. A load the page starts by itself ends the wait but not the back-off: if that load fails
    // too, the delay goes on to 4 s.
    return { at, Event::Succeeded, expected };
}
Play timer(std::chrono::milliseconds at, RecoveryStep expected)
{
    // No real timer runs, so a row has to place each firing itself. Firings after a Stop or during
    // a try are played as well and must be answered with Nothing, because a timer that was already
    // set may still go off.
    return { at, Event::TimerFired, expected };
}
Play network(std::chrono::milliseconds at, NetworkState state, RecoveryStep expected = nothing())
{
    // Only a change from Down to Up during a wait brings a retry. Up without an earlier Down
    // leaves the wait as it is, and Up during a try starts no second one.
    return { at, state == NetworkState::Up ? Event::NetworkUp : Event::NetworkDown, expected };
}

// One failed try: the timer fires, our load starts and fails again at once (refused).
std::vector<Play> failed_try(std::chrono::milliseconds at, std::chrono::milliseconds next_delay)
{
    // All three events share one time, so the next try is due at that time plus next_delay:
    // failed_try(2s, 4s) is followed by failed_try(6s, 8s), then by one at 14 s.
    return { timer(at, retry()), started(at), failed(at, wait(next_delay)) };
}

struct RecoveryCase {
    const char* name;
    std::vector<Play> plays;
    // Tells apart rows whose last step looks alike: Waiting has a retry pending, Trying has handed
    // one out, and Idle has neither.
    State final_state;
};

// Lets a row mix hand-written plays with failed_try sequences. Times are not shifted, so each part
// must already carry times that follow on from the part before.
std::vector<Play> joined(std::initializer_list<std::vector<Play>> parts)
{
    std::vector<Play> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string describe(const RecoveryStep& step)
{
    // Indexed by the numeric value of Kind, so the names must stay in the order of its
    // enumerators, and a new enumerator needs an entry here.
    const char* kinds[] = { "Nothing", "Wait", "Retry", "Stop" };
    return std::string(kinds[int(step.kind)]) + " delay=" + std::to_string(step.delay.count()) + "ms url=" + step.url;
}

class Recovery : public testing::TestWithParam<RecoveryCase> { };

TEST_P(Recovery, AnswersEveryEventWithTheExpectedStep)
{
    const RecoveryCase& row = GetParam();
    // A new object for each row, so no back-off or network state carries over from one row to the
    // next.
    LoadRecovery recovery(home);
    // An arbitrary zero point: the time is handed to every call, so rows that span minutes run
    // without sleeping.
    const LoadRecovery::TimePoint start {};
    int index = 0;
    for (const Play& play : row.plays) {
        const LoadRecovery::TimePoint now = start + play.at;
        RecoveryStep got;
        // There is no default case, so that a compiler can warn about an Event without a branch;
        // such an event would otherwise compare a default-made step.
        switch (play.event) {
        case Event::Started:
            got = recovery.load_started(now, play.url);
            break;
        case Event::Failed:
            // The address where the load ended, which after redirects is not the one given to
            // load_started.
            got = recovery.load_failed(now, play.url, play.failure, play.retry_after);
            break;
        case Event::Succeeded:
            got = recovery.load_succeeded(now);
            break;
        case Event::NetworkDown:
            got = recovery.network_changed(now, NetworkState::Down);
            break;
        case Event::NetworkUp:
            got = recovery.network_changed(now, NetworkState::Up);
            break;
        case Event::TimerFired:
            got = recovery.timer_fired(now);
            break;
        case Event::Resumed:
            got = recovery.resumed(now);
            break;
        }
        // EXPECT lets the row play on after a mismatch. Later events build on the state left by
        // earlier ones, so the first mismatch reported is the one to look at.
        EXPECT_EQ(got, play.expected) << "event #" << index << " at " << play.at.count() << " ms: got " << describe(got)
                                      << ", expected " << describe(play.expected);
        ++index;
    }
    EXPECT_EQ(recovery.state(), row.final_state);
}

// The delays double from 2 s and stop at 30 s: 2, 4, 8, 16, 30, 30. Cancelled is the one failure
// whose meaning depends on the loads before it. With a single load started, the engine gave up on
// it, and it is retried; with a second load started since, the cancellation belongs to the
// replaced one, and the answer is Stop. When the cancellation of a try arrives before the page's
// own start, a 4 s wait is handed out first and that start then stops it, so both orders end in
// Idle.
INSTANTIATE_TEST_SUITE_P(Core, Recovery,
    testing::Values(
        RecoveryCase { "good_load_needs_nothing", { started(0ms), succeeded(900ms, nothing()) }, State::Idle },
        RecoveryCase { "refused_waits_two_seconds_then_retries_the_same_address",
            { started(0ms), failed(10ms, wait(2s)), timer(2010ms, retry()), started(2015ms),
                succeeded(2500ms, stop()) },
            State::Idle },
        RecoveryCase { "back_off_doubles_to_thirty_seconds",
            joined({ { started(0ms), failed(0ms, wait(2s)) }, failed_try(2s, 4s), failed_try(6s, 8s),
                failed_try(14s, 16s), failed_try(30s, 30s), failed_try(60s, 30s), failed_try(90s, 30s) }),
            State::Waiting },
        RecoveryCase { "success_starts_the_back_off_again",
            joined({ { started(0ms), failed(0ms, wait(2s)) }, failed_try(2s, 4s), failed_try(6s, 8s),
                { timer(14s, retry()), started(14s), succeeded(15s, stop()) },
                { started(100s), failed(101s, wait(2s)) } }),
            State::Waiting },
        RecoveryCase { "other_address_of_the_hub_is_retried_as_it_is",
            { started(0ms), failed(0ms, wait(2s), LoadFailure::TimedOut, other_path), timer(2s, retry(other_path)) },
            State::Trying },
        RecoveryCase { "every_network_kind_is_retried",
            { failed(0ms, wait(2s), LoadFailure::NameNotResolved), failed(1ms, wait(4s), LoadFailure::ConnectionReset),
                failed(2ms, wait(8s), LoadFailure::TimedOut), failed(3ms, wait(16s), LoadFailure::NetworkUnreachable),
                failed(4ms, wait(30s), LoadFailure::ServerUnavailable),
                failed(5ms, wait(30s), LoadFailure::ConnectionRefused) },
            State::Waiting },
        RecoveryCase { "certificate_error_is_left_for_a_person",
            { started(0ms), failed(10ms, stop(), LoadFailure::Certificate), timer(2s, nothing()) }, State::Idle },
        // A connection or handshake that stalls ends as "cancelled" when the engine gives up on it.
        RecoveryCase { "load_the_engine_gave_up_on_is_retried",
            { started(0ms), failed(9900ms, wait(2s), LoadFailure::Cancelled), timer(11900ms, retry()) },
            State::Trying },
        RecoveryCase { "load_cancelled_by_a_later_one_is_not_retried",
            { started(0ms), started(500ms), failed(510ms, stop(), LoadFailure::Cancelled), succeeded(900ms, nothing()),
                timer(3s, nothing()) },
            State::Idle },
        RecoveryCase {
            "other_failure_is_not_retried", { started(0ms), failed(10ms, stop(), LoadFailure::Other) }, State::Idle },
        RecoveryCase { "page_of_another_origin_is_not_retried",
            { started(0ms, nothing(), other_origin),
                failed(10ms, stop(), LoadFailure::ConnectionRefused, other_origin) },
            State::Idle },
        RecoveryCase { "another_port_is_another_origin",
            { started(0ms, nothing(), other_port), failed(10ms, stop(), LoadFailure::ConnectionRefused, other_port) },
            State::Idle },
        RecoveryCase { "address_that_does_not_parse_is_not_retried",
            { failed(10ms, stop(), LoadFailure::ConnectionRefused, "not a url") }, State::Idle },
        RecoveryCase { "certificate_error_of_a_try_ends_the_tries",
            { started(0ms), failed(0ms, wait(2s)), timer(2s, retry()), started(2s),
                failed(2100ms, stop(), LoadFailure::Certificate), timer(6s, nothing()) },
            State::Idle },
        RecoveryCase { "early_timer_waits_for_the_rest",
            { failed(0ms, wait(2s)), timer(1500ms, wait(500ms)), timer(2s, retry()) }, State::Trying },
        RecoveryCase { "network_back_retries_at_once",
            { started(0ms), network(0ms, NetworkState::Down), failed(10ms, wait(2s), LoadFailure::NetworkUnreachable),
                network(700ms, NetworkState::Up, retry()), started(705ms), succeeded(900ms, stop()) },
            State::Idle },
        RecoveryCase { "network_back_keeps_the_back_off",
            { network(0ms, NetworkState::Down), failed(0ms, wait(2s)), network(500ms, NetworkState::Up, retry()),
                started(505ms), failed(510ms, wait(4s)), timer(4510ms, retry()) },
            State::Trying },
        RecoveryCase { "network_up_without_down_is_no_news",
            { failed(0ms, wait(2s)), network(500ms, NetworkState::Up), timer(2s, retry()) }, State::Trying },
        RecoveryCase { "network_back_while_nothing_failed_does_nothing",
            { network(0ms, NetworkState::Down), network(1s, NetworkState::Up) }, State::Idle },
        RecoveryCase { "network_back_during_a_try_starts_no_second_one",
            { network(0ms, NetworkState::Down), failed(0ms, wait(2s)), timer(2s, retry()), started(2s),
                network(2100ms, NetworkState::Up), timer(4s, nothing()) },
            State::Trying },
        RecoveryCase { "timer_during_a_try_starts_no_second_one",
            { failed(0ms, wait(2s)), timer(2s, retry()), started(2s), timer(3s, nothing()), timer(10s, nothing()) },
            State::Trying },
        RecoveryCase { "page_loading_by_itself_stops_the_wait",
            { started(0ms), failed(0ms, wait(2s)), started(1s, stop()), timer(2s, nothing()),
                succeeded(3s, nothing()) },
            State::Idle },
        RecoveryCase { "page_load_of_its_own_that_fails_keeps_backing_off",
            { failed(0ms, wait(2s)), started(1s, stop()), failed(1100ms, wait(4s)), timer(5100ms, retry()) },
            State::Trying },
        // Whichever the engine reports first, the page's own load decides and no try of ours runs beside it.
        RecoveryCase { "try_superseded_by_the_page_lets_the_page_decide",
            { failed(0ms, wait(2s)), timer(2s, retry()), started(2s), started(2400ms),
                failed(2500ms, stop(), LoadFailure::Cancelled), succeeded(3s, nothing()) },
            State::Idle },
        RecoveryCase { "try_superseded_by_the_page_cancelled_first",
            { failed(0ms, wait(2s)), timer(2s, retry()), started(2s), failed(2500ms, wait(4s), LoadFailure::Cancelled),
                started(2500ms, stop()), succeeded(3s, nothing()), timer(6500ms, nothing()) },
            State::Idle },
        // The hub sends the window on to a sign-in page elsewhere, which is not ready.
        RecoveryCase { "failure_after_redirects_from_the_hub_retries_the_hub",
            { started(0ms), failed(300ms, wait(2s), LoadFailure::ServerUnavailable, sign_in), timer(2300ms, retry()) },
            State::Trying },
        RecoveryCase { "load_that_began_elsewhere_is_not_retried",
            { started(0ms, nothing(), sign_in), failed(300ms, stop(), LoadFailure::ServerUnavailable, sign_in) },
            State::Idle },
        RecoveryCase { "retry_after_longer_than_the_step_is_waited",
            { started(0ms), refused_after(10ms, wait(60s), 60s), timer(60010ms, retry()), started(60010ms),
                refused_after(60020ms, wait(4s), 1s) },
            State::Waiting },
        RecoveryCase { "retry_after_is_believed_up_to_five_minutes",
            { started(0ms), refused_after(10ms, wait(5min), 3h) }, State::Waiting },
        RecoveryCase { "waking_from_sleep_retries_at_once",
            { started(0ms), failed(10ms, wait(2s)), resumed(1s, retry()), started(1s), succeeded(2s, stop()) },
            State::Idle },
        RecoveryCase { "waking_from_sleep_while_nothing_failed_does_nothing",
            { started(0ms), succeeded(1s, nothing()), resumed(5s, nothing()) }, State::Idle },
        RecoveryCase { "waking_from_sleep_during_a_try_starts_no_second_one",
            { failed(0ms, wait(2s)), timer(2s, retry()), started(2s), resumed(2100ms, nothing()) }, State::Trying },
        RecoveryCase { "server_unavailable_then_back",
            { started(0ms), failed(500ms, wait(2s), LoadFailure::ServerUnavailable), timer(2500ms, retry()),
                started(2500ms), failed(2600ms, wait(4s), LoadFailure::ServerUnavailable), timer(6600ms, retry()),
                started(6600ms), succeeded(7s, stop()) },
            State::Idle }),
    [](const testing::TestParamInfo<RecoveryCase>& row) { return std::string(row.param.name); });

struct StatusCase {
    const char* name;
    int status;
    // True where the status must map to LoadFailure::ServerUnavailable, false where it must give
    // no failure at all.
    bool unavailable;
};

class HttpStatus : public testing::TestWithParam<StatusCase> { };

// A false row also matters to recovery: a status such as 404 comes with a page the server meant to
// send, and repeating the load would not be called for.
TEST_P(HttpStatus, OnlyStatusesOfAServerNotReadyNowCount)
{
    const StatusCase& row = GetParam();
    EXPECT_EQ(tk::failure_of_http_status(row.status).has_value(), row.unavailable);
    if (row.unavailable) {
        EXPECT_EQ(*tk::failure_of_http_status(row.status), LoadFailure::ServerUnavailable);
    }
}

// The rows at 519, 520, 527 and 528 fix both ends of the proxy range, so 520 and 527 count and
// their outer neighbours do not. Within the standard 5xx codes, 501 and 505 are left out although
// 500, 502, 503 and 504 count, so a plain test for 500 and above would fail here. 429 is the one
// 4xx row that counts.
INSTANTIATE_TEST_SUITE_P(Core, HttpStatus,
    testing::Values(StatusCase { "ok", 200, false }, StatusCase { "not_found", 404, false },
        StatusCase { "forbidden", 403, false }, StatusCase { "too_many_requests", 429, true },
        StatusCase { "internal_error", 500, true }, StatusCase { "not_implemented", 501, false },
        StatusCase { "bad_gateway", 502, true }, StatusCase { "service_unavailable", 503, true },
        StatusCase { "gateway_timeout", 504, true }, StatusCase { "http_version", 505, false },
        StatusCase { "below_the_proxy_range", 519, false }, StatusCase { "proxy_unknown_error", 520, true },
        StatusCase { "proxy_origin_down", 521, true }, StatusCase { "proxy_ssl_handshake_failed", 525, true },
        StatusCase { "proxy_railgun", 527, true }, StatusCase { "above_the_proxy_range", 528, false },
        StatusCase { "none", 0, false }),
    [](const testing::TestParamInfo<StatusCase>& row) { return std::string(row.param.name); });

} // namespace
