/*
 * Joins page script parts, in the order given, into one string with a try block around each. The
 * overload taking the host's scripts only gathers the parts and hands them to the first.
 */
#include "toolkit/document_script.h"

#include "toolkit/backend.h"

namespace tk {

std::string document_start_script(const std::vector<std::string>& parts)
{
    std::string script;
    for (const std::string& part : parts) {
        // Skipped before any wrapping: "a" and "" give the single block around a.
        if (part.empty())
            continue;
        // The line break before the closing brace ends a last line that is a comment.
        script += "try {\n";
        script += part;
        script += "\n} catch (error) { }\n";
    }
    return script;
}

std::string document_start_script(const PageScripts& host, const std::vector<std::string>& window_scripts)
{
    std::vector<std::string> parts;
    parts.reserve(1 + host.plugin_scripts.size() + window_scripts.size());
    parts.push_back(host.shell_api);
    parts.insert(parts.end(), host.plugin_scripts.begin(), host.plugin_scripts.end());
    parts.insert(parts.end(), window_scripts.begin(), window_scripts.end());
    return document_start_script(parts);
}

} // namespace tk
