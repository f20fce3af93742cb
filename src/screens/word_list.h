#pragma once
// The word list: the 86 entries the player has learned, four per page,
// shown in the game's sorted order (ten sections) or in the order they were
// learned, newest first. Entry n is learned when flag 70 + n is set; the
// learning order is kept in IWRAM. The scripts drive the screen.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kLearnedWordOrder = 0x30037F0;  // 86 entry numbers, oldest first
inline constexpr uint32_t kLearnedWordCount = 0x3003E30;  // u8
inline constexpr uint32_t kWordEntries = 86;
inline constexpr uint32_t kFirstWordFlag = 70;            // entry n: flag 70 + n
inline constexpr uint32_t kWordSortFlag = 248;            // set: sorted by sections

// Byte variables of the screen.
inline constexpr uint32_t kWordRequestVariable = 118;  // 1-127 learn, 0x80 + n locate, 255 initial set
inline constexpr uint32_t kWordSectionVariable = 112;
inline constexpr uint32_t kWordPageVariable = 113;
inline constexpr uint32_t kWordLineVariable = 114;     // 1-4
inline constexpr uint32_t kSelectedWordVariable = 34;

inline constexpr uint32_t kWordDisplayOrder = 0x20019EC;  // 86 bytes per language
inline constexpr uint32_t kWordSectionStarts = 0x86E719C;  // 11 bytes per language

// Line set A (slots 0-3) and B (slots 4-7) of the page windows.
enum class WordLineSet : uint8_t { kA, kB };

bool process_word_request(MachineCore& core);
bool locate_requested_word(MachineCore& core);
// Drops the entry when 86 are recorded.
bool append_learned_word(MachineCore& core, uint8_t entry);
bool open_word_page_windows(MachineCore& core, WordLineSet set);
bool select_word_under_cursor(MachineCore& core);
bool locate_selected_word(MachineCore& core);
bool set_flag_bit(MachineCore& core, uint32_t flag);

}  // namespace pn
