"""Real peers for the Linux end-to-end tests of Talvoro Chat.

Everything a test needs around the unchanged program: a private X display
(with an optional window manager), a private session bus, the hub over
https with a throwaway CA, the dashboard fixture page, a recording
notification server and a runner that starts the program inside a mount
namespace where the hub host names resolve to the local hub.
"""
