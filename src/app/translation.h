#pragma once
// The launcher's five languages. Every text is written in English in the code; the
// English text is the key under which the other languages are found.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "session/settings.h"

namespace pn {

inline constexpr std::size_t language_count = 5;

// One row of the table: the cells in AppLanguage order (Spanish, English, French,
// German, Italian), each a UTF-8 literal.
struct TranslationRow {
    std::array<const char*, language_count> cells;
    const char* english() const { return cells[static_cast<std::size_t>(AppLanguage::English)]; }
};

std::span<const TranslationRow> translation_table();

// Names of the languages in their own language, indexed by AppLanguage; never translated.
inline constexpr std::array<const char*, language_count> language_display_names = {
    "Español", "English", "Français", "Deutsch", "Italiano"};

// The language a locale name such as "de_DE.UTF-8" stands for; English for any other.
AppLanguage language_for_locale(std::string_view locale_name);
// The first of the locale names, most wanted first, whose language the
// launcher speaks; English when none is.
AppLanguage language_for_locales(const std::vector<std::string>& locale_names);
// The language used for Automatic, fixed at the first call for the rest of the process.
AppLanguage automatic_language();

// The text to show for `english` in `language`: a table cell, or the argument itself
// when the table has no row for it (so the argument must outlive the result).
// Languages outside 0..4 read as English.
std::string_view translate(AppLanguage language, std::string_view english);
const char* translate(AppLanguage language, const char* english);
std::string_view translate_ui(const Settings& settings, std::string_view english);
const char* translate_ui(const Settings& settings, const char* english);

// The status line under the launcher tabs; an empty text hides it.
struct StatusMessage {
    std::string status_text;
    uint8_t status_is_error = 0;
};

// Errors are translated here; information texts arrive already translated.
void set_status(StatusMessage& status, const Settings& settings, std::string_view text, bool is_error);

}  // namespace pn
