#pragma once

// What the host and its web-process module agree on. Page calls travel as user messages, which the engine
// carries as GVariants: unlike a script message, nothing of a call is built as a JavaScript value in the
// host process, whose JavaScript context the engine would otherwise rebuild for the first call after
// every idle spell.
namespace tk::gtk::web_process {

// The module's file, in the folder the host names to the engine.
inline constexpr const char* module_file = "libtalvoro-web-process.so";

// A call: ("(ss)" frame address as the engine knows it, the call's text). The reply's parameters: "s",
// the answer's text.
inline constexpr const char* call_message = "talvoro.call";

// The function the module defines in the host's script world of every frame: post(text, done), where
// done(answer) or done(undefined, error).
inline constexpr const char* post_function = "__talvoroPost";

} // namespace tk::gtk::web_process
