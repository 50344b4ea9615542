# The harness's fixtures and hooks, for every e2e case below this folder.
pytest_plugins = ("harness.fixtures",)
