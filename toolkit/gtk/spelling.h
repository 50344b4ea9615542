#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tk::gtk {

// Spell checking while the user types, in the languages of the user's locale and Italian.
void enable_spell_checking(WebKitWebContext* context);

} // namespace tk::gtk
