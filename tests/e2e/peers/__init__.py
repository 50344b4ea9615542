"""Desktop peers that only the tray tests need: a recording StatusNotifierWatcher."""
