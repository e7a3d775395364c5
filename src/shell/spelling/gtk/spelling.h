#pragma once
// Spell checking in text fields, for the languages of the user's locale that
// have a dictionary installed. Without one it stays off.

#include <webkit2/webkit2.h>

namespace shell {

void configure_spelling(WebKitWebContext* context);

}  // namespace shell
