// urltool: parse a URL or match a URL against a URL pattern, from the command line.
//
//   urltool parse URL [BASE]    the URL's components as JSON; exit 0, or 2 when it does not parse
//   urltool match PATTERN URL   "true" or "false"; exit 0, or 2 when the pattern is invalid

#include "toolkit/url/pattern/url_pattern.h"
#include "toolkit/url/url.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int k_exit_error = 2;

int usage()
{
    std::cerr << "usage: urltool parse URL [BASE]\n"
                 "       urltool match PATTERN URL\n";
    return k_exit_error;
}

int parse(const std::string& input, const std::optional<std::string>& base_input)
{
    std::optional<tk::url::URL> base;
    if (base_input) {
        base = tk::url::parse(*base_input);
        if (!base) {
            std::cerr << "urltool: invalid base URL: " << *base_input << "\n";
            return k_exit_error;
        }
    }
    auto url = tk::url::parse(input, base ? &*base : nullptr);
    if (!url) {
        std::cerr << "urltool: invalid URL: " << input << "\n";
        return k_exit_error;
    }
    // The members in the order of the URL API's attributes.
    nlohmann::ordered_json out;
    out["href"] = url->href();
    out["origin"] = url->origin();
    out["protocol"] = url->protocol();
    out["username"] = url->username;
    out["password"] = url->password;
    out["host"] = url->host_string();
    out["hostname"] = url->hostname();
    out["port"] = url->port_string();
    out["pathname"] = url->pathname();
    out["search"] = url->search();
    out["hash"] = url->hash();
    // ASCII output: the console's code page does not matter.
    std::cout << out.dump(2, ' ', true) << "\n";
    return 0;
}

int match(const std::string& pattern_text, const std::string& input)
{
    auto pattern = tk::url::pattern::URLPattern::create(pattern_text);
    if (!pattern) {
        std::cerr << "urltool: " << pattern.error().message << "\n";
        return k_exit_error;
    }
    auto matched = pattern->test(input);
    if (!matched) {
        std::cerr << "urltool: " << matched.error().message << "\n";
        return k_exit_error;
    }
    std::cout << (*matched ? "true" : "false") << "\n";
    return 0;
}

int run(const std::vector<std::string>& args)
{
    if (args.size() >= 2 && args[1] == "parse" && (args.size() == 3 || args.size() == 4))
        return parse(args[2], args.size() == 4 ? std::optional<std::string>(args[3]) : std::nullopt);
    if (args.size() == 4 && args[1] == "match")
        return match(args[2], args[3]);
    return usage();
}

} // namespace

#if defined(_WIN32)
namespace {

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD, as a USVString would have it.
std::string to_utf8(const wchar_t* text)
{
    std::string out;
    for (const wchar_t* p = text; *p; ++p) {
        char32_t c = static_cast<char16_t>(*p);
        if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(p[1]) - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(to_utf8(argv[i]));
    return run(args);
}
#else
int main(int argc, char** argv)
{
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
