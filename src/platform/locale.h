#pragma once
// The user's language for interface messages.
#include <string>
#include <vector>

namespace pn {

// The locale names that may choose the user's messages, most wanted first:
// the entries of LANGUAGE in order, then the first one set of LC_ALL,
// LC_MESSAGES and LANG ("de_DE.UTF-8", "fr"). Empty when none is set.
std::vector<std::string> user_messages_locales();

// Makes the locale the environment names (setlocale "" ) one that encodes
// UTF-8: when it is missing or not UTF-8, LC_ALL becomes C.UTF-8, so that
// system code which draws text by the C library's locale (the X11 message
// box) shows every character of a UTF-8 message. Call it once the language
// has been chosen.
void ensure_utf8_message_locale();

}  // namespace pn
