#include "init_processing.h"

#include "canonicalization.h"
#include "pattern_string_generation.h"

#include "toolkit/url/url.h"

namespace tk::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#process-a-base-url-string
std::string process_a_base_url_string(std::string_view input, InitType type)
{
    // 1. Assert: input is not null.
    // 2. If type is not "pattern" return input.
    if (type != InitType::Pattern)
        return std::string(input);
    // 3. Return the result of escaping a pattern string given input.
    return escape_a_pattern_string(input);
}

// https://urlpattern.spec.whatwg.org/#process-protocol-for-init
Result<std::string> process_protocol_for_init(std::string_view value, InitType type)
{
    // 1. Let strippedValue be the given value with a single trailing U+003A (:) removed, if any.
    std::string_view stripped_value = value;
    if (!stripped_value.empty() && stripped_value.back() == ':')
        stripped_value.remove_suffix(1);
    // 2. If type is "pattern" then return strippedValue.
    if (type == InitType::Pattern)
        return std::string(stripped_value);
    // 3. Return the result of running canonicalize a protocol given strippedValue.
    return canonicalize_a_protocol(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-username-for-init
Result<std::string> process_username_for_init(std::string_view value, InitType type)
{
    // 1. If type is "pattern" then return value.
    if (type == InitType::Pattern)
        return std::string(value);
    // 2. Return the result of running canonicalize a username given value.
    return canonicalize_a_username(value);
}

// https://urlpattern.spec.whatwg.org/#process-password-for-init
Result<std::string> process_password_for_init(std::string_view value, InitType type)
{
    // 1. If type is "pattern" then return value.
    if (type == InitType::Pattern)
        return std::string(value);
    // 2. Return the result of running canonicalize a password given value.
    return canonicalize_a_password(value);
}

// https://urlpattern.spec.whatwg.org/#process-hostname-for-init
Result<std::string> process_hostname_for_init(std::string_view value, InitType type)
{
    // 1. If type is "pattern" then return value.
    if (type == InitType::Pattern)
        return std::string(value);
    // 2. Return the result of running canonicalize a hostname given value.
    return canonicalize_a_hostname(value);
}

// https://urlpattern.spec.whatwg.org/#process-port-for-init
Result<std::string> process_port_for_init(std::string_view port_value, std::string_view protocol_value, InitType type)
{
    // 1. If type is "pattern" then return portValue.
    if (type == InitType::Pattern)
        return std::string(port_value);
    // 2. Return the result of running canonicalize a port given portValue and protocolValue.
    return canonicalize_a_port(port_value, protocol_value);
}

// https://urlpattern.spec.whatwg.org/#process-pathname-for-init
Result<std::string> process_pathname_for_init(
    std::string_view pathname_value, std::string_view protocol_value, InitType type)
{
    // 1. If type is "pattern" then return pathnameValue.
    if (type == InitType::Pattern)
        return std::string(pathname_value);
    // 2. If protocolValue is a special scheme or the empty string, then return the result of
    //    running canonicalize a pathname given pathnameValue.
    if (protocol_value.empty() || tk::url::is_special_scheme(protocol_value))
        return canonicalize_a_pathname(pathname_value);
    // 3. Return the result of running canonicalize an opaque pathname given pathnameValue.
    return canonicalize_an_opaque_pathname(pathname_value);
}

// https://urlpattern.spec.whatwg.org/#process-search-for-init
Result<std::string> process_search_for_init(std::string_view value, InitType type)
{
    // 1. Let strippedValue be the given value with a single leading U+003F (?) removed, if any.
    std::string_view stripped_value = value;
    if (!stripped_value.empty() && stripped_value.front() == '?')
        stripped_value.remove_prefix(1);
    // 2. If type is "pattern" then return strippedValue.
    if (type == InitType::Pattern)
        return std::string(stripped_value);
    // 3. Return the result of running canonicalize a search given strippedValue.
    return canonicalize_a_search(stripped_value);
}

// https://urlpattern.spec.whatwg.org/#process-hash-for-init
Result<std::string> process_hash_for_init(std::string_view value, InitType type)
{
    // 1. Let strippedValue be the given value with a single leading U+0023 (#) removed, if any.
    std::string_view stripped_value = value;
    if (!stripped_value.empty() && stripped_value.front() == '#')
        stripped_value.remove_prefix(1);
    // 2. If type is "pattern" then return strippedValue.
    if (type == InitType::Pattern)
        return std::string(stripped_value);
    // 3. Return the result of running canonicalize a hash given strippedValue.
    return canonicalize_a_hash(stripped_value);
}

} // namespace

bool is_an_absolute_pathname(std::string_view input, InitType type)
{
    // 1. If input is the empty string, then return false.
    if (input.empty())
        return false;
    // 2. If input[0] is U+002F (/), then return true.
    if (input[0] == '/')
        return true;
    // 3. If type is "url", then return false.
    if (type == InitType::URL)
        return false;
    // 4. If input's code point length is less than 2, then return false.
    if (input.size() < 2)
        return false;
    // 5. If input[0] is U+005C (\) and input[1] is U+002F (/), then return true.
    if (input[0] == '\\' && input[1] == '/')
        return true;
    // 6. If input[0] is U+007B ({) and input[1] is U+002F (/), then return true.
    if (input[0] == '{' && input[1] == '/')
        return true;
    // 7. Return false.
    return false;
}

Result<URLPatternInit> process_a_urlpatterninit(const URLPatternInit& init, InitType type, const InitDefaults& defaults)
{
    // 1. Let result be the result of creating a new URLPatternInit.
    URLPatternInit result;
    // 2. If protocol is not null, set result["protocol"] to protocol.
    // 3. If username is not null, set result["username"] to username.
    // 4. If password is not null, set result["password"] to password.
    // 5. If hostname is not null, set result["hostname"] to hostname.
    // 6. If port is not null, set result["port"] to port.
    // 7. If pathname is not null, set result["pathname"] to pathname.
    // 8. If search is not null, set result["search"] to search.
    // 9. If hash is not null, set result["hash"] to hash.
    result.protocol = defaults.protocol;
    result.username = defaults.username;
    result.password = defaults.password;
    result.hostname = defaults.hostname;
    result.port = defaults.port;
    result.pathname = defaults.pathname;
    result.search = defaults.search;
    result.hash = defaults.hash;

    // 10. Let baseURL be null.
    std::optional<tk::url::URL> base_url;
    // 11. If init["baseURL"] exists:
    if (init.base_url) {
        // 1. Set baseURL to the result of running the basic URL parser on init["baseURL"].
        base_url = tk::url::parse(*init.base_url);
        // 2. If baseURL is failure, then throw a TypeError.
        if (!base_url)
            return pattern_error(concat("the base URL \"", *init.base_url, "\" does not parse"));
        // 3. If init["protocol"] does not exist, then set result["protocol"] to the result of
        //    processing a base URL string given baseURL's scheme and type.
        if (!init.protocol)
            result.protocol = process_a_base_url_string(base_url->scheme, type);
        // 4. If type is not "pattern" and init contains none of "protocol", "hostname", "port"
        //    and "username", then set result["username"] to the result of processing a base URL
        //    string given baseURL's username and type.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username)
            result.username = process_a_base_url_string(base_url->username, type);
        // 5. If type is not "pattern" and init contains none of "protocol", "hostname", "port",
        //    "username" and "password", then set result["password"] to the result of processing a
        //    base URL string given baseURL's password and type.
        if (type != InitType::Pattern && !init.protocol && !init.hostname && !init.port && !init.username
            && !init.password)
            result.password = process_a_base_url_string(base_url->password, type);
        // 6. If init contains neither "protocol" nor "hostname", then:
        if (!init.protocol && !init.hostname) {
            // 1. Let baseHost be the empty string.
            std::string base_host;
            // 2. If baseURL's host is not null, then set baseHost to its serialization.
            if (base_url->host)
                base_host = base_url->host->serialize();
            // 3. Set result["hostname"] to the result of processing a base URL string given
            //    baseHost and type.
            result.hostname = process_a_base_url_string(base_host, type);
        }
        // 7. If init contains none of "protocol", "hostname", and "port", then:
        if (!init.protocol && !init.hostname && !init.port) {
            // 1. If baseURL's port is null, then set result["port"] to the empty string.
            // 2. Otherwise, set result["port"] to baseURL's port, serialized.
            result.port = base_url->port ? std::to_string(*base_url->port) : std::string();
        }
        // 8. If init contains none of "protocol", "hostname", "port", and "pathname", then set
        //    result["pathname"] to the result of processing a base URL string given the result of
        //    URL path serializing baseURL and type.
        if (!init.protocol && !init.hostname && !init.port && !init.pathname)
            result.pathname = process_a_base_url_string(base_url->serialize_path(), type);
        // 9. If init contains none of "protocol", "hostname", "port", "pathname", and "search", then:
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search) {
            // 1. Let baseQuery be baseURL's query.
            // 2. If baseQuery is null, then set baseQuery to the empty string.
            // 3. Set result["search"] to the result of processing a base URL string given
            //    baseQuery and type.
            result.search = process_a_base_url_string(base_url->query.value_or(std::string()), type);
        }
        // 10. If init contains none of "protocol", "hostname", "port", "pathname", "search", and
        //     "hash", then:
        if (!init.protocol && !init.hostname && !init.port && !init.pathname && !init.search && !init.hash) {
            // 1. Let baseFragment be baseURL's fragment.
            // 2. If baseFragment is null, then set baseFragment to the empty string.
            // 3. Set result["hash"] to the result of processing a base URL string given
            //    baseFragment and type.
            result.hash = process_a_base_url_string(base_url->fragment.value_or(std::string()), type);
        }
    }
    // 12. If init["protocol"] exists, then set result["protocol"] to the result of process
    //     protocol for init given init["protocol"] and type.
    if (init.protocol) {
        TK_TRY_ASSIGN(protocol, process_protocol_for_init(*init.protocol, type));
        result.protocol = std::move(protocol);
    }
    // 13. If init["username"] exists, then set result["username"] to the result of process
    //     username for init given init["username"] and type.
    if (init.username) {
        TK_TRY_ASSIGN(username, process_username_for_init(*init.username, type));
        result.username = std::move(username);
    }
    // 14. If init["password"] exists, then set result["password"] to the result of process
    //     password for init given init["password"] and type.
    if (init.password) {
        TK_TRY_ASSIGN(password, process_password_for_init(*init.password, type));
        result.password = std::move(password);
    }
    // 15. If init["hostname"] exists, then set result["hostname"] to the result of process
    //     hostname for init given init["hostname"] and type.
    if (init.hostname) {
        TK_TRY_ASSIGN(hostname, process_hostname_for_init(*init.hostname, type));
        result.hostname = std::move(hostname);
    }
    // 16. Let resultProtocolString be result["protocol"] if it exists; otherwise the empty string.
    std::string result_protocol_string = result.protocol.value_or(std::string());
    // 17. If init["port"] exists, then set result["port"] to the result of process port for init
    //     given init["port"], resultProtocolString, and type.
    if (init.port) {
        TK_TRY_ASSIGN(port, process_port_for_init(*init.port, result_protocol_string, type));
        result.port = std::move(port);
    }
    // 18. If init["pathname"] exists:
    if (init.pathname) {
        // 1. Set result["pathname"] to init["pathname"].
        result.pathname = *init.pathname;
        // 2. If the following are all true:
        //    - baseURL is not null;
        //    - baseURL does not have an opaque path; and
        //    - the result of running is an absolute pathname given result["pathname"] and type is false,
        //    then:
        if (base_url && !base_url->has_opaque_path && !is_an_absolute_pathname(*result.pathname, type)) {
            // 1. Let baseURLPath be the result of running process a base URL string given the
            //    result of URL path serializing baseURL and type.
            std::string base_url_path = process_a_base_url_string(base_url->serialize_path(), type);
            // 2. Let slash index be the index of the last U+002F (/) code point found in
            //    baseURLPath, interpreted as a sequence of code points, or null if there are no
            //    instances of the code point.
            auto slash_index = base_url_path.rfind('/');
            // 3. If slash index is not null:
            if (slash_index != std::string::npos) {
                // 1. Let new pathname be the code point substring from 0 to slash index + 1
                //    within baseURLPath.
                std::string new_pathname = base_url_path.substr(0, slash_index + 1);
                // 2. Append result["pathname"] to the end of new pathname.
                new_pathname += *result.pathname;
                // 3. Set result["pathname"] to new pathname.
                result.pathname = std::move(new_pathname);
            }
        }
        // 3. Set result["pathname"] to the result of process pathname for init given
        //    result["pathname"], resultProtocolString, and type.
        TK_TRY_ASSIGN(pathname, process_pathname_for_init(*result.pathname, result_protocol_string, type));
        result.pathname = std::move(pathname);
    }
    // 19. If init["search"] exists then set result["search"] to the result of process search for
    //     init given init["search"] and type.
    if (init.search) {
        TK_TRY_ASSIGN(search, process_search_for_init(*init.search, type));
        result.search = std::move(search);
    }
    // 20. If init["hash"] exists then set result["hash"] to the result of process hash for init
    //     given init["hash"] and type.
    if (init.hash) {
        TK_TRY_ASSIGN(hash, process_hash_for_init(*init.hash, type));
        result.hash = std::move(hash);
    }
    // 21. Return result.
    return result;
}

} // namespace tk::url::pattern
