#pragma once

// What the units on the fake desktop are assembled from: a configuration with names alone (no access
// rules, no embedded assets) and a window description.

#include "toolkit/config.h"
#include "toolkit/window.h"

#include <string>

namespace test_support {

inline tk::Config test_config(std::string product_name, std::string identifier)
{
    tk::Config config;
    config.product_name = std::move(product_name);
    config.identifier = std::move(identifier);
    return config;
}

inline tk::WindowDesc window_desc(std::string label, std::string url = "https://hub.example/")
{
    tk::WindowDesc desc;
    desc.title = label;
    desc.label = std::move(label);
    desc.url = std::move(url);
    return desc;
}

} // namespace test_support
