#include "toolkit/win32/document_script.h"

namespace tk::win32 {

std::string document_start_script(const std::vector<std::string>& parts)
{
    std::string script;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        // The line break before the closing brace ends a last line that is a comment. Every part is an
        // expression or a function of its own, so the block changes no scope it relies on.
        script += "try {\n";
        script += part;
        script += "\n} catch (error) { }\n";
    }
    return script;
}

} // namespace tk::win32
