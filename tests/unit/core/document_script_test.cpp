/*
 * Checks how page scripts are joined into the one script run at document start: each non-empty
 * part gets its own try block, so an exception thrown by one part does not keep the later ones
 * from running. The PageScripts overload puts the general API first, then the host's further
 * scripts, then the window's own list.
 */
#include "toolkit/document_script.h"

#include "toolkit/backend.h"

#include <gtest/gtest.h>

namespace tk {
namespace {

TEST(DocumentScript, PartsInOrderEachInItsOwnTryBlock)
{
    // The closing brace has to start a new line: straight after the third part it would fall into
    // that part's // comment and the script would not parse.
    std::string script = document_start_script({ "api();", "", "plugin(); // last line a comment", "bridge();" });
    EXPECT_EQ(script,
        "try {\napi();\n} catch (error) { }\n"
        "try {\nplugin(); // last line a comment\n} catch (error) { }\n"
        "try {\nbridge();\n} catch (error) { }\n");
}

TEST(DocumentScript, NoPartsNoScript)
{
    EXPECT_EQ(document_start_script({}), "");
    EXPECT_EQ(document_start_script({ "", "" }), "");
}

TEST(DocumentScript, HostScriptsThenPluginsThenTheWindowsOwn)
{
    PageScripts host { "api();", { "notification();", "" } };
    EXPECT_EQ(document_start_script(host, { "bridge();" }),
        "try {\napi();\n} catch (error) { }\n"
        "try {\nnotification();\n} catch (error) { }\n"
        "try {\nbridge();\n} catch (error) { }\n");
    // Without the general page API (an application that asks for none) the rest keeps its order.
    EXPECT_EQ(document_start_script(PageScripts { "", { "notification();" } }, { "bridge();", "extra();" }),
        "try {\nnotification();\n} catch (error) { }\n"
        "try {\nbridge();\n} catch (error) { }\n"
        "try {\nextra();\n} catch (error) { }\n");
    EXPECT_EQ(document_start_script(PageScripts {}, {}), "");
}

} // namespace
} // namespace tk
