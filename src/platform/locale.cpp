#include "platform/locale.h"

#include <cstdlib>
#include <string_view>

namespace pn {

std::string user_messages_locale() {
    if (const char* language = std::getenv("LANGUAGE")) {
        // A priority list such as "de:en"; empty entries are skipped.
        std::string_view list(language);
        while (!list.empty()) {
            const std::size_t colon = list.find(':');
            const std::string_view entry = list.substr(0, colon);
            if (!entry.empty()) return std::string(entry);
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace pn
