// url_json: parses URLs for the differential test. Each input line is a JSON object
// {"input": "...", "base": "..." or null}; each output line is the URL API's view of the result,
// {"href": ..., "protocol": ..., ..., "origin": ...}, or {"failure": true}.

#include "toolkit/url/url.h"

#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

namespace {

nlohmann::json describe(const std::string& input, const nlohmann::json& base_value)
{
    std::optional<tk::url::URL> base;
    if (base_value.is_string()) {
        base = tk::url::parse(base_value.get<std::string>());
        if (!base)
            return { { "failure", true } };
    }
    auto url = tk::url::parse(input, base ? &*base : nullptr);
    if (!url)
        return { { "failure", true } };
    return {
        { "href", url->href() },
        { "protocol", url->protocol() },
        { "username", url->username },
        { "password", url->password },
        { "host", url->host_string() },
        { "hostname", url->hostname() },
        { "port", url->port_string() },
        { "pathname", url->pathname() },
        { "search", url->search() },
        { "hash", url->hash() },
        { "origin", url->origin() },
    };
}

} // namespace

int main()
{
    std::ios::sync_with_stdio(false);
    std::string line;
    while (std::getline(std::cin, line)) {
        nlohmann::json result;
        try {
            auto request = nlohmann::json::parse(line);
            result = describe(request.at("input").get<std::string>(), request.value("base", nlohmann::json()));
        } catch (const nlohmann::json::exception& e) {
            result = { { "error", e.what() } };
        }
        std::cout << result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    return 0;
}
