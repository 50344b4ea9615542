#pragma once

#include <nlohmann/json.hpp>

namespace tk {
using Json = nlohmann::json;
}
