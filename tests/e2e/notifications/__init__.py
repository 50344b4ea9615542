"""The notification bridge on the real engine: polls, notifications, origins, markup, load."""
