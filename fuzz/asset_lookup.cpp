// libFuzzer target for the asset lookup and the internal-page responder (toolkit/assets), on what
// a page controls: the address it asks for under the internal page address.
//
// Input layout: the first byte picks the case, the rest is its input.
// - even: the rest is a request address, answered by respond() from the program's own embedded
//   table, under the Linux and the Windows internal page address;
// - odd: the rest is "<path>\n<stream>": the stream is stored under "/a.html" and "/a.bin" beside
//   the real start page, and the path is looked up in that table, so that broken, truncated and
//   odd Brotli streams and the fallbacks between candidates are reached.
//
// Invariants:
// - nothing crashes, leaks or reads out of bounds;
// - the embedded table holds a start page that decompresses, so every address is answered with 200
//   and the bytes of one of its assets; from an empty table the answer is 500 and names the path it
//   looked for, as UTF-8;
// - request_path() gives the empty path or a "/"-path that follows the internal page address;
// - every page (text/html) comes back as well-formed UTF-8; any other asset byte for byte as stored.

#include "config/assets.h"
#include "toolkit/assets/brotli_decoder.h"
#include "toolkit/assets/lookup.h"
#include "toolkit/assets/responder.h"
#include "toolkit/assets/text_decoding.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

constexpr std::string_view not_found_prefix = "asset not found: ";
constexpr std::string_view window_origin = "https://hub.talvoro.it";
constexpr std::array<std::string_view, 2> internal_addresses = { "talvoro://localhost", "http://talvoro.localhost" };

[[noreturn]] void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "invariant broken: %s (input \"%.*s\")\n", what, int(input.size()), input.data());
    std::abort();
}

bool is_utf8(std::span<const uint8_t> bytes)
{
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return tk::assets::utf8_replace_invalid(text) == text;
}

std::string_view header(const tk::assets::Response& response, std::string_view name)
{
    for (const auto& [key, value] : response.headers) {
        if (key == name)
            return value;
    }
    return {};
}

// The bytes each asset of a table is served with, decompressed once.
std::vector<std::vector<uint8_t>> served_bytes(const tk::assets::AssetTable& table)
{
    std::vector<std::vector<uint8_t>> all;
    for (const tk::assets::AssetEntry& entry : table.entries) {
        auto bytes = tk::assets::decompress_brotli(entry.compressed);
        if (!bytes)
            continue;
        if (entry.key.ends_with(".html")) {
            std::string text = tk::assets::utf8_replace_invalid(*bytes);
            bytes->assign(text.begin(), text.end());
        }
        all.push_back(std::move(*bytes));
    }
    return all;
}

void check_request_path(std::string_view url, std::string_view internal)
{
    std::string_view path = tk::assets::request_path(url, internal);
    if (path.empty())
        return;
    if (path.front() != '/')
        fail("request path does not start with /", url);
    std::string_view address = url.substr(0, url.find_first_of("?#"));
    if (address != std::string(internal) + std::string(path))
        fail("request path is not what follows the internal page address", url);
}

void answer_from_embedded_table(std::string_view url)
{
    const tk::assets::AssetTable& table = talvoro::asset_table();
    static const std::vector<std::vector<uint8_t>> known = served_bytes(table);
    for (std::string_view internal : internal_addresses) {
        check_request_path(url, internal);
        tk::assets::Response response = tk::assets::respond(table, url, internal, window_origin);
        if (header(response, "Access-Control-Allow-Origin") != window_origin)
            fail("the window origin is not sent back", url);
        if (response.status != 200)
            fail("an answer neither 200 nor 500", url);
        if (header(response, "Content-Type").empty())
            fail("an asset without a content type", url);
        bool is_stored = false;
        for (const auto& bytes : known)
            is_stored = is_stored || bytes == response.body;
        if (!is_stored)
            fail("the answer is not one of the stored assets", url);

        // With nothing stored, the answer says which path it looked for.
        tk::assets::Response missing = tk::assets::respond(tk::assets::AssetTable {}, url, internal, window_origin);
        std::string_view body(reinterpret_cast<const char*>(missing.body.data()), missing.body.size());
        if (missing.status != 500 || header(missing, "Content-Type") != "text/plain"
            || !body.starts_with(not_found_prefix))
            fail("an empty table did not answer not-found", url);
        if (!is_utf8(missing.body))
            fail("a not-found answer whose path is not UTF-8", url);
    }
}

void look_up_in_fuzzed_table(std::string_view input)
{
    size_t cut = input.find('\n');
    std::string_view path = input.substr(0, cut);
    std::string_view stream = cut == std::string_view::npos ? std::string_view {} : input.substr(cut + 1);
    std::span<const uint8_t> compressed(reinterpret_cast<const uint8_t*>(stream.data()), stream.size());

    const tk::assets::AssetEntry* start_page = talvoro::asset_table().find("/index.html");
    if (!start_page)
        fail("the embedded table has no /index.html", input);
    // Sorted by key, as the build sorts them.
    const std::array<tk::assets::AssetEntry, 3> entries = { {
        { "/a.bin", compressed },
        { "/a.html", compressed },
        { "/index.html", start_page->compressed },
    } };
    tk::assets::AssetTable table { entries, {}, {} };

    auto found = tk::assets::lookup(table, path);
    const auto* asset = std::get_if<tk::assets::Asset>(&found);
    if (!asset)
        fail("no asset although the start page decompresses", input);
    if (asset->content_type == "text/html" && !is_utf8(asset->bytes))
        fail("a page that is not well-formed UTF-8", input);

    std::optional<std::vector<uint8_t>> raw = tk::assets::decompress_brotli(compressed);
    if (asset->content_type == "application/octet-stream" && (!raw || asset->bytes != *raw))
        fail("a binary asset that differs from its stream", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        answer_from_embedded_table(input);
    else
        look_up_in_fuzzed_table(input);
    return 0;
}
