#pragma once
// The user's language for interface messages.
#include <string>

namespace pn {

// The locale name that governs the user's messages ("de_DE.UTF-8", "fr"), taken from
// LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and LANG, the first one set; empty
// when none is.
std::string user_messages_locale();

}  // namespace pn
