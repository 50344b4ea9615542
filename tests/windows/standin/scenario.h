#pragma once

// The scenario: the steps that TALVORO_WEBVIEW2_STANDIN names, run in order from the host's first
// navigation on. A step that needs a web view waits until one is usable (after a browser-process failure,
// until the host has made a new one).

namespace standin::scenario {

// Reads the scenario (once): before the host asks for any interface, since the scenario may take some away.
void load();
void start();
// A browser-process failure happened; the next controller the host creates is a recreation.
void browser_failed();
bool take_recreation();

} // namespace standin::scenario
