"""A long day of Talvoro Chat: hours of polling and new messages with the window mostly minimised."""
