# The access rule set; its remote pattern takes the hub host from TALVORO_HUB_HOST, which
# CMakeLists.txt defines for the whole target.
list(APPEND TALVORO_CONFIG_SOURCES access_rules.cpp)
