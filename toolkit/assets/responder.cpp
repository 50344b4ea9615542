#include "toolkit/assets/responder.h"

#include "toolkit/assets/lookup.h"

#include <variant>

namespace tk::assets {

namespace {

constexpr std::string_view not_found_prefix = "asset not found: ";

} // namespace

std::string_view request_path(std::string_view request_url, std::string_view internal_page_address)
{
    // 1. Query and fragment play no part in choosing the asset.
    std::string_view address = request_url.substr(0, request_url.find_first_of("?#"));

    // 2. What follows the internal page address is the path. Anything that does not continue with
    // "/" (another host or a port glued on) is not a path of ours: ask for the start page.
    if (!address.starts_with(internal_page_address))
        return {};
    std::string_view rest = address.substr(internal_page_address.size());
    if (!rest.starts_with('/'))
        return {};
    return rest;
}

Response respond(const AssetTable& table, std::string_view request_url, std::string_view internal_page_address,
    std::string_view window_origin, std::span<const Header> extra_headers)
{
    // 3. Look the path up.
    std::variant<Asset, AssetNotFound> found = lookup(table, request_path(request_url, internal_page_address));

    Response response;
    if (Asset* asset = std::get_if<Asset>(&found)) {
        // 4. The asset, with its type and no content security policy, since none is configured.
        response.status = 200;
        response.headers.emplace_back("Content-Type", std::move(asset->content_type));
        response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
        response.headers.insert(response.headers.end(), extra_headers.begin(), extra_headers.end());
        response.body = std::move(asset->bytes);
        return response;
    }

    // 5. Nothing to serve: say which path was looked for.
    const std::string& path = std::get<AssetNotFound>(found).path;
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(window_origin));
    response.body.reserve(not_found_prefix.size() + path.size());
    response.body.insert(response.body.end(), not_found_prefix.begin(), not_found_prefix.end());
    response.body.insert(response.body.end(), path.begin(), path.end());
    return response;
}

} // namespace tk::assets
