/*
 * Turns the user's locale names into a list of spelling languages and switches on WebKit's spell
 * checking with it.
 */
#include "toolkit/gtk/spelling.h"

#include "toolkit/desktop/spelling_languages.h"

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace tk::gtk {

void enable_spell_checking(WebKitWebContext* context)
{
    // GLib reads LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in that order, as gettext does.
    std::vector<std::string> locale_names;
    for (const char* const* name = g_get_language_names(); *name; ++name)
        locale_names.emplace_back(*name);
    std::vector<std::string> languages = desktop::spelling_languages(locale_names);

    // These pointers borrow from the strings in languages, which must stay unchanged until WebKit
    // has been given the list; the closing null marks its end.
    std::vector<const char*> list;
    for (const std::string& language : languages)
        list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    webkit_web_context_set_spell_checking_languages(context, list.data());
}

} // namespace tk::gtk
