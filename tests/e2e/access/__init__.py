"""Page-to-host calls through the real transport, judged by the access rules."""
