/*
 * Checks that document_start_script puts each non-empty part, in the order given, into a try block
 * of its own, so that an exception in one part does not stop the next.
 */
#include "toolkit/win32/document_script.h"

#include <gtest/gtest.h>

namespace tk::win32 {
namespace {

TEST(DocumentScript, PartsInOrderEachInItsOwnTryBlock)
{
    // The line feed before the closing brace matters: without it the plugin's trailing // comment
    // would swallow the brace.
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

} // namespace
} // namespace tk::win32
