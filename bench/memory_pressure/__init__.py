"""The host's memory-pressure monitor: what it costs an idle program, and what it does under pressure."""
