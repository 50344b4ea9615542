"""The internal page address and the embedded start page, in the real engine."""
