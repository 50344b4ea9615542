"""Recording desktop peers beyond the harness's own: the StatusNotifierWatcher of the tray cases."""
