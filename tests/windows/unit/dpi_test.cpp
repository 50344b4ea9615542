/*
 * Checks how the process asks Windows for DPI awareness and how a window is sized for a wanted
 * client area. The awareness cases pass fake functions to request_dpi_awareness; these log each
 * call and give the answers that the case has set in the globals, so both the result and the order
 * of questions can be compared. Two further tests use the real system: one looks up its functions,
 * the other resizes a real window and measures it.
 */
#include "toolkit/win32/dpi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk::win32 {
namespace {

// What the fake functions were asked, in order.
std::vector<std::string> calls;
// Answers to the first and the second context call of a case, chosen by order of call and not by
// the context asked for. The log of calls shows which context each one was about.
bool context_answer[2];
int context_calls = 0;
HRESULT shcore_answer = S_OK;
BOOL legacy_answer = TRUE;

BOOL WINAPI fake_set_context(DPI_AWARENESS_CONTEXT context)
{
    calls.push_back(context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ? "context v2"
            : context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE          ? "context v1"
                                                                          : "context other");
    // The remainder keeps the index inside the array even if the code under test asks more often
    // than expected; the comparison of the logs then reports the extra call.
    return context_answer[context_calls++ % 2];
}

HRESULT WINAPI fake_set_awareness(PROCESS_DPI_AWARENESS awareness)
{
    calls.push_back(awareness == PROCESS_PER_MONITOR_DPI_AWARE ? "shcore per-monitor" : "shcore other");
    return shcore_answer;
}

BOOL WINAPI fake_set_aware()
{
    calls.push_back("legacy");
    return legacy_answer;
}

// One system to imitate: which functions it exports, what they answer, the awareness expected in
// the end and the exact calls expected on the way.
struct ChainCase {
    std::string name;
    bool has_context, has_shcore, has_legacy;
    bool v2_accepted, v1_accepted;
    HRESULT shcore;
    DpiAwarenessGranted granted;
    std::vector<std::string> asked;
};

class DpiAwarenessChain : public testing::TestWithParam<ChainCase> { };

TEST_P(DpiAwarenessChain, AsksTheFirstExistingFunctionOnly)
{
    const ChainCase& c = GetParam();
    // The fakes are plain functions and can only share state through globals, so whatever an
    // earlier case left there is reset before the request.
    calls.clear();
    context_calls = 0;
    context_answer[0] = c.v2_accepted;
    context_answer[1] = c.v1_accepted;
    shcore_answer = c.shcore;
    legacy_answer = TRUE;
    DpiAwarenessApi api;
    // A function that the case lacks is simply not filled in, as on a Windows version that does
    // not export it.
    if (c.has_context)
        api.set_process_dpi_awareness_context = fake_set_context;
    if (c.has_shcore)
        api.set_process_dpi_awareness = fake_set_awareness;
    if (c.has_legacy)
        api.set_process_dpi_aware = fake_set_aware;
    EXPECT_EQ(request_dpi_awareness(api), c.granted);
    EXPECT_EQ(calls, c.asked);
}

// Only a missing function leads on to the next older one; a refusal does not. Where the context
// function exists, V2 is tried first and then V1, and when both are refused the result is None
// although the shcore and legacy functions are there. In the same way E_ACCESSDENIED from shcore
// ends the search in "Windows81Refused" without a "legacy" call.
INSTANTIATE_TEST_SUITE_P(Dpi, DpiAwarenessChain,
    testing::Values(ChainCase { "PerMonitorV2", true, true, true, true, false, S_OK, DpiAwarenessGranted::PerMonitorV2,
                        { "context v2" } },
        ChainCase { "V2RefusedV1Granted", true, true, true, false, true, S_OK, DpiAwarenessGranted::PerMonitor,
            { "context v2", "context v1" } },
        // What wine 8 does: both refused; the older functions exist but are not tried.
        ChainCase { "BothRefusedStops", true, true, true, false, false, S_OK, DpiAwarenessGranted::None,
            { "context v2", "context v1" } },
        ChainCase { "Windows81", false, true, true, false, false, S_OK, DpiAwarenessGranted::PerMonitorShcore,
            { "shcore per-monitor" } },
        ChainCase { "Windows81Refused", false, true, true, false, false, E_ACCESSDENIED, DpiAwarenessGranted::None,
            { "shcore per-monitor" } },
        ChainCase { "Vista", false, false, true, false, false, S_OK, DpiAwarenessGranted::System, { "legacy" } },
        ChainCase { "Nothing", false, false, false, false, false, S_OK, DpiAwarenessGranted::None, {} }),
    [](const testing::TestParamInfo<ChainCase>& row) { return row.param.name; });

TEST(Dpi, SystemOffersTheContextFunction)
{
    // Windows 10 1703 and later, and wine 8, export it; the program then asks nothing else.
    DpiAwarenessApi api = find_dpi_awareness_api();
    EXPECT_NE(api.set_process_dpi_awareness_context, nullptr);
    EXPECT_NE(api.set_process_dpi_aware, nullptr);
    (void)request_dpi_awareness(api); // refusals are fine; it must not fail the process
}

struct ClientCase {
    std::string name;
    PixelSize client;
};

class WindowForClient : public testing::TestWithParam<ClientCase> { };

TEST_P(WindowForClient, GivesExactlyTheClientArea)
{
    // A real window of the main window's style, sized as the backend sizes it.
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0, CW_USEDEFAULT, 0, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    unsigned dpi = dpi_for_window(window);
    EXPECT_GE(dpi, 96u);
    // Adds the frame and caption for this dpi around the client area, so the outer size must
    // exceed it in both directions.
    PixelSize outer = window_size_for_client(GetParam().client, WS_OVERLAPPEDWINDOW, 0, dpi);
    EXPECT_GT(outer.width, GetParam().client.width);
    EXPECT_GT(outer.height, GetParam().client.height);
    // SWP_NOMOVE makes Windows ignore the position 0, 0; only the size changes.
    ASSERT_TRUE(
        SetWindowPos(window, nullptr, 0, 0, outer.width, outer.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE));
    RECT client {};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, GetParam().client.width);
    EXPECT_EQ(client.bottom - client.top, GetParam().client.height);
    DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowForClient,
    // Sizes that fit the test display: Windows caps a window at the screen's size.
    testing::Values(ClientCase { "MainWindow", { 1200, 800 } }, ClientCase { "MinimumSize", { 900, 600 } }),
    [](const testing::TestParamInfo<ClientCase>& row) { return row.param.name; });

} // namespace
} // namespace tk::win32
