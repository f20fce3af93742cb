/*
 * Works out the message languages from environment variables and can rewrite LC_ALL for the whole
 * process. The list must be read before ensure_utf8_message_locale runs, since a forced LC_ALL
 * would hide LC_MESSAGES and LANG.
 */
#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace pn {

std::vector<std::string> user_messages_locales() {
    std::vector<std::string> names;
    if (const char* language = std::getenv("LANGUAGE")) {
        // A priority list such as "pt_BR:es:en"; empty entries are skipped.
        std::string_view list(language);
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            const std::string_view entry = list.substr(0, colon);
            if (!entry.empty()) names.emplace_back(entry);
            // Without this break, npos + 1 wraps to 0, nothing is removed and the last entry
            // repeats forever.
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            names.emplace_back(value);
            break;
        }
    }
    return names;
}

void ensure_utf8_message_locale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // Copied because later setlocale calls may overwrite the returned text.
    const std::string before = current ? current : "C";
    const bool utf8 = std::setlocale(LC_ALL, "") != nullptr && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // Restores the program's own locale; only the environment may stay changed.
    std::setlocale(LC_ALL, before.c_str());
    if (!utf8) setenv("LC_ALL", "C.UTF-8", 1);
}

}  // namespace pn
