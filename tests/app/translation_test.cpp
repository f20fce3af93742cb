/*
 * Checks the launcher's translation table, the lookup in it, the choice of a language from the
 * environment and the status line built on top. The lists of keys below are a second copy of the
 * launcher's texts, held against the table row by row, while the helpers check the encoding and
 * the printf conversions of each cell. Lookups hand back their argument when it is not a key, and
 * many tests rest on that. Tests that change locale variables use a fixture that restores them,
 * since the environment is shared by the whole process.
 */
#include "app/translation.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/locale.h"

namespace pn {
namespace {

constexpr AppLanguage spanish = AppLanguage::Spanish;
constexpr AppLanguage english = AppLanguage::English;
constexpr AppLanguage french = AppLanguage::French;
constexpr AppLanguage german = AppLanguage::German;
constexpr AppLanguage italian = AppLanguage::Italian;

// Copies the result into a string, so comparisons go by content. Tests that care about which
// storage comes back call translate directly.
std::string cell(AppLanguage language, const char* key) { return std::string(translate(language, key)); }

// Every launcher text, link message and failure the launcher translates, in table order.
const std::vector<std::string> required_keys = {
    // Cable Link tab and link messages.
    "Create connection", "Join by IP", "Other PC's IP (IPv4)",
    "Connect two PCs on the same network, then choose Trade in Tup-Fair.", "Start the game before connecting.",
    "Waiting for the other PC...", "Connecting...", "Connected", "Disconnected", "Disconnect",
    "Network initialization failed.", "Invalid Cable Link data.", "Incompatible Cable Link version.",
    "Could not create the connection.", "Could not create the connection. The port may be in use.",
    "Enter a valid IPv4 address.", "Could not connect. Check the IP and the private-network firewall permission.",
    "Connection lost.", "Connection timed out.",
    // Tabs and Home tab.
    "Home", "Controls", "Video and audio", "Play", "Resume", "Restart", "Back to menu", "Select ROM", "Change ROM",
    "Europe (.gba)", "ROM ready", "Import save", "Open save folder",
    // Controls tab.
    "No gamepad connected", "Active gamepad", "WASD movement alternative",
    "Unassign W, A, S and D in the table to enable this option.", "Stick deadzone",
    "Select a binding to change it. Escape cancels.", "GBA action", "Keyboard", "Gamepad", "Press a key...",
    "Press a button...", "Reset controls",
    // Video and audio tab.
    "Application language", "Automatic", "Fullscreen (F11)", "Integer scaling", "Pause when switching applications",
    "Volume", "Mute", "No audio device is available.",
    // Status messages.
    "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
    "preserved.",
    "Audio delivery failed. Check the output device and choose Resume.",
    "Return to the menu before replacing the ROM or save.", "ROM imported and verified.",
    "Save imported. The previous valid save was backed up.",
    "Existing settings are preserved. Changes in this session will not be saved.",
    // File-dialog filters.
    "Game Boy Advance ROM", "GBA save",
    // Keyboard key names.
    "Right", "Left", "Up", "Down", "Return", "Space", "Backspace", "Delete", "Left Shift", "Right Shift", "Left Ctrl",
    "Right Ctrl", "Left Alt", "Right Alt", "PageUp", "PageDown", "End", "Home key",
    // Gamepad face labels.
    "Cross", "Circle", "Square", "Triangle",
    // SDL gamepad button names.
    "a", "b", "x", "y", "back", "start", "guide", "leftstick", "rightstick", "leftshoulder", "rightshoulder", "dpup",
    "dpdown", "dpleft", "dpright",
    // Failures of the data folder, saves, image, settings and session.
    "Cannot open the selected file.", "File size is not supported.", "Cannot read the entire file.",
    "The ROM must be exactly 16 MiB.", "This build needs the European KQVD revision 0 ROM.",
    "The ROM hash does not match. Modified or damaged ROMs are not supported.",
    "Invalid save size. A compatible SRAM save has 32768 bytes.",
    "Existing save is damaged. Restore or replace it explicitly before saving.",
    "Expected a 32768-byte .sav file, not an emulator state.", "The save backup is not valid.",
    "This profile is already open, or is not writable.", "Settings were written by an unsupported version.",
    "A verified KQVD revision 0 ROM is required.", "Stop the current game before starting another.",
};

// Start-up and hashing failures are always shown in English.
const std::vector<std::string> english_only = {
    "Cannot locate the user profile.",       "Unknown or incomplete command-line option.",
    "Smoke-test directory already exists.",  "Hash input is too large.",
    "Cannot initialize SHA-256.",            "SHA-256 verification failed.",
};

// Texts of the launcher art, shown in the status line.
const std::vector<std::string> startup_keys = {
    "Could not read the embedded launcher image.",
    "Could not initialize launcher animation.",
    "Could not read launcher animation.",
    "Invalid launcher animation.",
    "Launcher animation has no frames.",
    "Could not decode launcher animation frame.",
    "Could not read launcher animation frame.",
};

// A strict decoder: it refuses a continuation byte without a lead, a sequence cut short, a code
// written in more bytes than it needs, surrogates, and anything above 0x10FFFF. An empty text is
// valid.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Checked before the continuation bytes are read, so a lead byte at the end of the text
        // cannot cause a read past it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each following byte adds six bits. For é, bytes C3 A9, the lead leaves 3 and the
            // next byte 0x29, which gives 3 * 64 + 0x29 = 0xE9.
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length; entries 0 and 1 are only padding. Bytes C0 80 decode to 0,
        // which is below 0x80 and so refused as a two-byte form.
        const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// The printf conversions of a text in order ("%d", "%%", "%s"), or nothing for a stray "%".
std::optional<std::vector<std::string>> placeholders(std::string_view text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        std::size_t end = i + 1;
        // Skips flags, width, precision and length modifiers, so that end stops at the conversion
        // letter. In "%d" and "%%" there is nothing to skip.
        while (end < text.size() && std::string_view("-+ #0123456789.*hlLqjzt").find(text[end]) != std::string_view::npos) {
            ++end;
        }
        // Either the text ended after the percent sign or the next character is no conversion.
        if (end >= text.size() || std::string_view("%diouxXeEfFgGaAcspn").find(text[end]) == std::string_view::npos) {
            return std::nullopt;
        }
        found.emplace_back(text.substr(i, end - i + 1));
        // Continues after the conversion. Without this the second sign of "%%" would be taken as
        // the start of another one.
        i = end;
    }
    return found;
}

TEST(TranslationTable, HoldsEveryLauncherTextInOrder) {
    // Pins the size of the list above, so a key added or dropped there has to be matched by a
    // change here.
    ASSERT_EQ(required_keys.size(), 111u);
    const auto table = translation_table();
    // The table may hold more rows than the lists. This has to be an ASSERT, because the loop
    // below indexes the table without a check of its own.
    ASSERT_GE(table.size(), required_keys.size() + startup_keys.size());
    for (std::size_t i = 0; i < required_keys.size(); ++i) {
        EXPECT_EQ(table[i].english(), required_keys[i]) << "row " << i;
    }
    for (const std::string& key : startup_keys) {
        SCOPED_TRACE(key);
        // A key without a row would come back unchanged, so a German text that differs proves the
        // row exists. The position of these rows is left open, unlike that of the first 111.
        EXPECT_NE(cell(german, key.c_str()), key);
    }
    // The reverse check: these texts come back as they are in each language, as a text without a
    // row does.
    for (const std::string& key : english_only) {
        SCOPED_TRACE(key);
        for (std::size_t language = 0; language < language_count; ++language)
            EXPECT_EQ(cell(static_cast<AppLanguage>(language), key.c_str()), key);
    }
}

TEST(TranslationTable, CellsAreCompleteUniqueAndConsistent) {
    std::set<std::string> keys;
    for (const TranslationRow& row : translation_table()) {
        const std::string key = row.english();
        SCOPED_TRACE(key);
        // insert reports false when the key is already in the set. Two rows with one key would
        // make the result depend on which of them the lookup meets.
        EXPECT_TRUE(keys.insert(key).second) << "duplicated key";
        const auto english_placeholders = placeholders(key);
        ASSERT_TRUE(english_placeholders.has_value()) << "stray % in the key";
        for (std::size_t language = 0; language < language_count; ++language) {
            SCOPED_TRACE(language);
            const char* text = row.cells[language];
            // Stops the test here, since the lines below build string views from the pointer and a
            // null one would be undefined behaviour.
            ASSERT_NE(text, nullptr);
            EXPECT_GT(std::string_view(text).size(), 0u);
            EXPECT_TRUE(valid_utf8(text));
            // Order counts too, because printf takes its arguments by position. A stray percent
            // sign in a translation yields no list at all and so differs from the key's list.
            EXPECT_EQ(placeholders(text), english_placeholders);
            // Keeps each text on one line and free of tabs.
            EXPECT_EQ(std::string_view(text).find_first_of("\n\t"), std::string_view::npos);
        }
    }
}

TEST(TranslationTable, TranslatedTextsAreNotOtherKeys) {
    // A translated error passed through translate a second time must come back unchanged.
    // The one exception is given: the Italian name of the Home key is the key of the Home tab.
    for (const TranslationRow& row : translation_table()) {
        for (std::size_t language = 0; language < language_count; ++language) {
            const auto lang = static_cast<AppLanguage>(language);
            const std::string text = row.cells[language];
            // In Italian "Home key" becomes "Home", and a second pass would turn that into
            // "Inizio".
            if (lang == italian && std::string_view(row.english()) == "Home key") continue;
            // Passes when the text is no key, and also when it is a key that translates to itself,
            // as "Europe (.gba)" does in French.
            EXPECT_EQ(cell(lang, text.c_str()), text) << row.english() << " in language " << language;
        }
    }
}

TEST(TranslationTable, GivenRenderings) {
    // There is no field for English, because the English text has to be the key itself.
    struct Row {
        const char* key;
        const char* spanish;
        const char* french;
        const char* german;
        const char* italian;
    };
    // The first two rows show why the tab and the keyboard key have separate keys: Spanish uses
    // "Inicio" for both, but German needs "Startseite" for one and "Pos1" for the other.
    const std::vector<Row> rows = {
        {"Home", "Inicio", "Accueil", "Startseite", "Inizio"},
        {"Home key", "Inicio", "Début", "Pos1", "Home"},
        {"Automatic", "Automático", "Automatique", "Automatisch", "Automatico"},
        {"Europe (.gba)", "Europa (.gba)", "Europe (.gba)", "Europa (.gba)", "Europa (.gba)"},
        {"a", "A", "A", "A", "A"},
        {"leftshoulder", "LB / L1", "LB / L1", "LB / L1", "LB / L1"},
        {"dpup", "Cruceta arriba", "Croix haut", "Steuerkreuz oben", "Croce su"},
        {"Connected", "Conectado", "Connecté", "Verbunden", "Connesso"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(cell(spanish, row.key), row.spanish);
        EXPECT_EQ(cell(english, row.key), row.key);
        EXPECT_EQ(cell(french, row.key), row.french);
        EXPECT_EQ(cell(german, row.key), row.german);
        EXPECT_EQ(cell(italian, row.key), row.italian);
    }
    EXPECT_EQ(cell(spanish, "Controls"), "Controles");
    EXPECT_EQ(cell(german, "Controls"), "Steuerung");
    EXPECT_EQ(cell(spanish, "Video and audio"), "Pantalla y sonido");
    EXPECT_EQ(cell(german, "Connection lost."), "Verbindung verloren.");
    EXPECT_EQ(cell(german, "Automatic"), "Automatisch");
}

TEST(Translate, LooksUpExactKeysOnly) {
    EXPECT_EQ(cell(english, "Home"), "Home");
    EXPECT_EQ(cell(spanish, "Home"), "Inicio");
    EXPECT_EQ(cell(italian, "Home key"), "Home");
    // The languages are numbered 0 to 4, so 5 is the first value past the end. Such a value must
    // give the key back and not read outside the row.
    for (int32_t outside : {7, -2, 5, 1000}) {
        EXPECT_EQ(cell(static_cast<AppLanguage>(outside), "Play"), "Play") << outside;
    }
    // Not keys: the tab name, action names, SDL texts, near misses.
    for (const char* text : {"Cable Link", "A", "B", "Select", "Start", "R", "L", "-", "Couldn't open audio device",
                             "Home ", "home", "HOME", " Home", "Play\n", "", "IP: %s", "%d%%"}) {
        SCOPED_TRACE(text);
        for (std::size_t language = 0; language < language_count; ++language) {
            const char* shown = translate(static_cast<AppLanguage>(language), text);
            // Both sides are plain char pointers, so this compares addresses and not contents. An
            // equal copy of the text would fail.
            EXPECT_EQ(shown, text) << "the argument itself comes back";
        }
    }
    // A key that is not a whole C string is still found by its length.
    const std::string_view prefix("Connected and more", 9);
    EXPECT_EQ(translate(french, prefix), "Connecté");
    // One changed letter at the end is enough to miss, and the text comes back as given.
    EXPECT_EQ(translate(french, std::string_view("Connecte")), "Connecte");
    // Found texts are the table's own storage, not copies.
    const char* found = translate(german, "Mute");
    // The string passed here is a temporary, yet the address matches the earlier result, so what
    // is returned does not point into the argument and stays usable after it is gone.
    EXPECT_EQ(found, translate(german, std::string("Mute")).data());
}

// The outcome depends on the machine that runs the test, so it checks the range and the agreement
// between calls, and a fixed language only where the environment leaves no doubt.
TEST(Translate, AutomaticFollowsTheSystemLanguage) {
    const AppLanguage automatic = automatic_language();
    const auto index = static_cast<int32_t>(automatic);
    EXPECT_GE(index, 0);
    EXPECT_LE(index, 4);
    EXPECT_EQ(automatic_language(), automatic);  // fixed once chosen
    // Only the exact value "de" is used. A longer list or another variable would need the matching
    // rules repeated here.
    if (const char* language = std::getenv("LANGUAGE"); language && std::string(language) == "de") {
        EXPECT_EQ(automatic, german);
    }
    for (const TranslationRow& row : translation_table()) {
        // Asking for Automatic must give the same text as asking for the language it stands for,
        // row by row.
        EXPECT_EQ(translate(AppLanguage::Automatic, row.english()), translate(automatic, row.english()));
    }
    Settings settings = default_settings();
    EXPECT_EQ(std::string(translate_ui(settings, "Controls")), cell(automatic, "Controls"));
    // A language set by the user takes the place of the automatic one, whatever the system says.
    settings.language = german;
    EXPECT_STREQ(translate_ui(settings, "Controls"), "Steuerung");
    EXPECT_EQ(translate_ui(settings, std::string_view("Volume")), "Lautstärke");
}

TEST(Translate, LocaleNamesChooseTheLanguage) {
    struct Case {
        const char* locale;
        AppLanguage expected;
    };
    // Only a two-letter code at the start counts, in either case, ended by the end of the name or
    // by a separator such as "_", "-", "." or "@". So "DE-ch" is German, while "deu", "esperanto"
    // and "_de" match nothing and fall back to English, as do "C", "POSIX" and an empty name.
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", german},  {"de", german},          {"de_AT@euro", german}, {"DE-ch", german},
        {"es_ES.UTF-8", spanish}, {"es_MX", spanish},      {"fr_FR.UTF-8", french}, {"fr_CA", french},
        {"it_IT.UTF-8", italian}, {"it_CH", italian},      {"en_GB.UTF-8", english}, {"C", english},
        {"POSIX", english},       {"C.UTF-8", english},    {"", english},           {"pt_BR", english},
        {"deu", english},         {"esperanto", english},  {"fra_FR", english},     {"_de", english},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(language_for_locale(c.locale), c.expected) << c.locale;
    }
}

// Sets the four locale variables for one test and puts them back afterwards.
class LocaleEnvironment : public ::testing::Test {
protected:
    // TearDown pairs these names with saved_ by index, so the order must not change between the
    // two.
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    void SetUp() override {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            // The value is copied before unsetenv, after which the pointer from getenv may no
            // longer be valid. An empty optional marks a variable that was not set, which differs
            // from one set to an empty text.
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
    }
    // Variables that were unset before are removed again, not set to empty, so that later tests
    // see the same environment as earlier ones.
    void TearDown() override {
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i]) {
                ::setenv(names[i], saved_[i]->c_str(), 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
    }
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, LanguageListThenTheFirstSetVariable) {
    using Names = std::vector<std::string>;
    // SetUp has cleared the four variables, so there is nothing to report and the list is empty.
    EXPECT_EQ(user_messages_locales(), Names{});
    ::setenv("LANG", "it_IT.UTF-8", 1);
    // From here each step sets a stronger variable and leaves the weaker ones in place.
    // LC_MESSAGES wins over LANG and LC_ALL over both, and only the winner is listed.
    EXPECT_EQ(user_messages_locales(), Names{"it_IT.UTF-8"});
    ::setenv("LC_MESSAGES", "fr_FR.UTF-8", 1);
    EXPECT_EQ(user_messages_locales(), Names{"fr_FR.UTF-8"});
    ::setenv("LC_ALL", "es_ES.UTF-8", 1);
    EXPECT_EQ(user_messages_locales(), Names{"es_ES.UTF-8"});
    ::setenv("LANGUAGE", "::pt_BR:de", 1);
    // LANGUAGE is split at the colons and its empty parts are dropped. Its names come first, and
    // the locale from LC_ALL follows as the last resort.
    EXPECT_EQ(user_messages_locales(), (Names{"pt_BR", "de", "es_ES.UTF-8"}));
    // Empty values count as unset.
    ::setenv("LANGUAGE", ":", 1);
    ::setenv("LC_ALL", "", 1);
    // A lone colon holds no names and the empty LC_ALL is passed over, so LC_MESSAGES, still set
    // from above, is next in line.
    EXPECT_EQ(user_messages_locales(), Names{"fr_FR.UTF-8"});
}

TEST_F(LocaleEnvironment, MessagesGetAUtf8LocaleWhenTheNamedOneIsMissing) {
    // Asks which character set the environment leads to, then puts the old locale back. Both
    // results are copied into strings first, because a later setlocale call may overwrite what the
    // earlier ones returned. A locale that is not installed gives "missing".
    auto codeset_of_environment = [] {
        std::string before = std::setlocale(LC_ALL, nullptr);
        std::string codeset = std::setlocale(LC_ALL, "") ? nl_langinfo(CODESET) : "missing";
        std::setlocale(LC_ALL, before.c_str());
        return codeset;
    };
    // The first name belongs to no real locale, the second is always there but is not UTF-8.
    // LC_ALL is cleared in each round, since it outranks LANG and a value left by the previous
    // round would decide this one.
    for (const char* lang : {"xx_XX.UTF-8", "C"}) {
        ::unsetenv("LC_ALL");
        ::setenv("LANG", lang, 1);
        ensure_utf8_message_locale();
        EXPECT_EQ(codeset_of_environment(), "UTF-8") << lang;
    }
    ::unsetenv("LC_ALL");
    ::setenv("LANG", "C.UTF-8", 1);
    // Nothing needs mending here, so LC_ALL must stay unset.
    ensure_utf8_message_locale();
    EXPECT_EQ(std::getenv("LC_ALL"), nullptr) << "a usable UTF-8 locale stays as the user chose it";
}

TEST(Translate, FirstSpokenLocaleChoosesTheLanguage) {
    using Names = std::vector<std::string>;
    // No translation exists for pt_BR, so it is passed over and "es" is the first match; "de" is
    // never reached.
    EXPECT_EQ(language_for_locales(Names{"pt_BR", "es", "de"}), spanish);
    // "C" alone means English in language_for_locale, but in a list it does not end the search, so
    // the German name after it still counts.
    EXPECT_EQ(language_for_locales(Names{"pt_BR", "C", "de_DE.UTF-8"}), german);
    EXPECT_EQ(language_for_locales(Names{"en_GB", "fr"}), english) << "English is a language of its own";
    // With no known language in the list, or with no names at all, English is the fallback.
    EXPECT_EQ(language_for_locales(Names{"pt_BR", "ja_JP.UTF-8"}), english);
    EXPECT_EQ(language_for_locales(Names{}), english);
}

TEST(StatusLine, ErrorsAreTranslatedWhenSet) {
    Settings settings = default_settings();
    settings.language = german;
    StatusMessage status;
    set_status(status, settings, "Connection lost.", true);
    EXPECT_EQ(status.status_text, "Verbindung verloren.");
    EXPECT_EQ(status.status_is_error, 1);
    // "Connection lost." has a German row, yet it stays in English, because only texts flagged as
    // errors are looked up. A caller with an ordinary message has to translate it beforehand.
    set_status(status, settings, "Connection lost.", false);
    EXPECT_EQ(status.status_text, "Connection lost.");
    EXPECT_EQ(status.status_is_error, 0);
    // Texts without a row, such as a system message, stay as they are.
    set_status(status, settings, "Replace file: Permission denied", true);
    EXPECT_EQ(status.status_text, "Replace file: Permission denied");
    // An already translated error comes back unchanged.
    const std::string fault = cell(german,
        "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
        "preserved.");
    // This works because a translated text is not itself a key, the rule that
    // TranslatedTextsAreNotOtherKeys holds the table to.
    set_status(status, settings, fault, true);
    EXPECT_EQ(status.status_text, fault);
    // An empty text clears the line.
    set_status(status, settings, "", false);
    EXPECT_TRUE(status.status_text.empty());
}

TEST(LanguageNames, AreInTheirOwnLanguage) {
    const std::vector<std::string> expected = {"Español", "English", "Français", "Deutsch", "Italiano"};
    // The names are indexed by language number, so this also fixes the order: Spanish is 0 and
    // Italian is 4.
    for (std::size_t i = 0; i < language_count; ++i) {
        EXPECT_EQ(language_display_names[i], expected[i]);
        // None of the names has a row, so each is shown the same even when the launcher is in
        // German.
        EXPECT_EQ(cell(german, language_display_names[i]), expected[i]);  // never translated
    }
}

}  // namespace
}  // namespace pn
