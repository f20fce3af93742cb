#pragma once
// The choice menu: up to nine options in a grid of message windows with a
// two-actor cursor, prepared by event-script opcode 69 and run one step per
// frame by opcode 36 through a state machine kept in guest memory. The
// chosen option's 1-based number goes to the result word.
#include <cstdint>

namespace pn {

struct MachineCore;

// Menu state (guest memory).
inline constexpr uint32_t kMenuState = 0x03001F94;       // u16, 0-6
inline constexpr uint32_t kMenuLayoutSet = 0x03002160;   // u8
inline constexpr uint32_t kMenuFlags = 0x03001F58;       // u8
inline constexpr uint32_t kOptionMask = 0x030021E4;      // u16, bit i dims option i + 1
inline constexpr uint32_t kCancelValue = 0x03002A80;     // u32, 0 = none
inline constexpr uint32_t kStartOption = 0x030007A4;     // u32
inline constexpr uint32_t kShownOptions = 0x030007A8;    // u8
inline constexpr uint32_t kCursorColumn = 0x030007A0;    // u8
inline constexpr uint32_t kCursorRow = 0x030007A1;       // u8
inline constexpr uint32_t kMenuCountdown = 0x030007AC;   // u32
inline constexpr uint32_t kChoiceSlots = 0x030007B0;     // 9 x ChoiceSlot
inline constexpr uint32_t kChoiceSlotSize = 12;
inline constexpr uint32_t kChoiceSlotCount = 9;
inline constexpr uint32_t kOptionMap = 0x0200FF20;       // 256 map entries
inline constexpr uint32_t kOptionMapEntries = 256;

// ChoiceSlot fields.
inline constexpr uint32_t kChoiceOption = 0;  // u32, 0 = empty
inline constexpr uint32_t kChoiceDimmed = 4;  // u32
inline constexpr uint32_t kChoiceWindow = 8;  // u32, MessageWindow address

// Menu flag bits.
inline constexpr uint8_t kMenuCancelRefused = 0x01;
inline constexpr uint8_t kMenuKeepAnimations = 0x08;
inline constexpr uint8_t kMenuPreselected = 0x10;
inline constexpr uint8_t kMenuSecondFont = 0x20;

// Game data.
inline constexpr uint32_t kChoiceLayoutTable = 0x0858F1E4;  // per layout set: 9 layout addresses
inline constexpr uint32_t kOptionTextRefs = 0x086E71F4;     // ids below 87
inline constexpr uint32_t kOptionNames = 0x085A4B80;        // ids 87 and up, shown capitalised
inline constexpr uint32_t kFirstNameOption = 87;
inline constexpr uint32_t kMenuLanguage = 0x0200460B;

// ChoiceLayout fields.
inline constexpr uint32_t kLayoutOpenScript = 0;
inline constexpr uint32_t kLayoutCloseScript = 4;
inline constexpr uint32_t kLayoutEffectScript = 8;  // 0 = the default below
inline constexpr uint32_t kLayoutRedrawScript = 12;
inline constexpr uint32_t kLayoutColumns = 16;
inline constexpr uint32_t kLayoutRows = 17;
inline constexpr uint32_t kLayoutOptionWidth = 18;
inline constexpr uint32_t kLayoutTextX = 19;
inline constexpr uint32_t kLayoutCursorX = 20;
inline constexpr uint32_t kLayoutCursorY = 21;

inline constexpr uint32_t kDefaultMenuEffect = 0x088A39EE;
inline constexpr uint32_t kCursorEffect = 0x088A3A4F;
inline constexpr uint32_t kCursorLeftScript = 0x088A3A23;
inline constexpr uint32_t kCursorRightWideScript = 0x088A3A1B;
inline constexpr uint32_t kCursorRightScript = 0x088A3A13;
inline constexpr uint32_t kWideOptionWidth = 10;
inline constexpr uint32_t kRoutineCloseScript = 0x088A31FE;  // used when a routine closes the menu

// Sounds.
inline constexpr uint32_t kMenuOpenSound = 306;
inline constexpr uint32_t kCursorMoveSound = 302;
inline constexpr uint32_t kConfirmSound = 304;
inline constexpr uint32_t kCancelSound = 307;
inline constexpr uint32_t kCancelRefusedSound = 301;

// Event-script opcodes 69 (prepare) and 36 (run); ends the opcode itself.
bool run_choice_menu_opcode(MachineCore& core, uint32_t opcode, uint32_t operand_address);
// The running menu takes `value` as if the player had cancelled.
void preselect_choice(MachineCore& core, uint32_t value);
// One frame of the menu; `value` is the option taken in this step, else 0.
bool run_choice_menu_step(MachineCore& core, uint32_t option_count, uint32_t option_list, uint32_t condition_list,
                          uint32_t& value);
// Closes a menu in state 2 or 6 for good and reports in byte variable 105.
bool close_open_choice_menu(MachineCore& core);

bool close_choice_menu(MachineCore& core, uint32_t closing_script);
bool create_option_windows(MachineCore& core, uint32_t layout, uint32_t option_list);
uint32_t layout_for_count(MachineCore& core, uint32_t shown);
bool start_menu_effect(MachineCore& core, uint8_t state, uint32_t script);
bool draw_choice_cursor(MachineCore& core, uint32_t layout);
bool place_choice_cursor(MachineCore& core, uint32_t layout, uint32_t index);
bool play_menu_sound(MachineCore& core, uint32_t song);

}  // namespace pn
