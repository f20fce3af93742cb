#pragma once
// Message windows: 52-byte guest records in one doubly linked list, each a
// rectangle of background tiles whose character data the text printer draws
// glyph by glyph. All window state lives in guest memory.
#include <cstdint>

#include "engine/scene_loading.h"

namespace pn {

struct MachineCore;
struct ScriptRunner;
struct ServiceRunner;

// MessageWindow fields (offsets into the record).
inline constexpr uint32_t kWinState = 0;         // u8: bits 0-6 state, bit 7 no delays
inline constexpr uint32_t kWinWidth = 1;         // u8, tiles
inline constexpr uint32_t kWinHeight = 2;        // u8, tiles
inline constexpr uint32_t kWinStartX = 3;        // u8, 255 centres
inline constexpr uint32_t kWinSpacing = 4;       // u8, bit 7 fixed cell
inline constexpr uint32_t kWinDelay = 5;         // u8
inline constexpr uint32_t kWinCountdown = 6;     // u8
inline constexpr uint32_t kWinColour = 7;        // u8, colour group 0-3
inline constexpr uint32_t kWinPageLines = 8;     // u8
inline constexpr uint32_t kWinScrollLine = 9;    // u8
inline constexpr uint32_t kWinIconMask = 10;     // u8
inline constexpr uint32_t kWinFlags = 11;        // u8
inline constexpr uint32_t kWinVram = 12;         // u32
inline constexpr uint32_t kWinText = 16;         // u32
inline constexpr uint32_t kWinReturnText = 20;   // u32
inline constexpr uint32_t kWinLineBuffer = 24;   // u32
inline constexpr uint32_t kWinX = 28;            // u16
inline constexpr uint32_t kWinLine = 30;         // u16
inline constexpr uint32_t kWinScrolls = 32;      // u16
inline constexpr uint32_t kWinMap = 36;          // u32
inline constexpr uint32_t kWinBackLink = 40;     // u32
inline constexpr uint32_t kWinNext = 44;         // u32
inline constexpr uint32_t kWinTemplate = 48;     // u32
inline constexpr uint32_t kWindowRecordSize = 52;

// State values (low 7 bits of the state byte).
inline constexpr uint8_t kWindowClosed = 0;
inline constexpr uint8_t kWindowIdle = 1;
inline constexpr uint8_t kWindowScrollWait = 2;
inline constexpr uint8_t kWindowPrinting = 3;
inline constexpr uint8_t kWindowCharDelay = 4;
inline constexpr uint8_t kWindowNoDelays = 0x80;

// Flag bits (+11).
inline constexpr uint8_t kWinFlagKeepDelaysOnB = 0x01;
inline constexpr uint8_t kWinFlagClearLine = 0x04;
inline constexpr uint8_t kWinFlagSecondFont = 0x08;
inline constexpr uint8_t kWinFlagQueueClear = 0x10;

// WindowTemplate fields (44-byte cartridge records).
inline constexpr uint32_t kWindowTemplates = 0x0858BFD0;
inline constexpr uint32_t kWindowTemplateSize = 44;
inline constexpr uint32_t kTplOpenBackground = 0;
inline constexpr uint32_t kTplCloseBackground = 4;
inline constexpr uint32_t kTplOpenEffect = 8;
inline constexpr uint32_t kTplCloseEffect = 12;
inline constexpr uint32_t kTplVram = 16;
inline constexpr uint32_t kTplMap = 20;
inline constexpr uint32_t kTplWidth = 24;
inline constexpr uint32_t kTplHeight = 25;
inline constexpr uint32_t kTplStartX = 26;
inline constexpr uint32_t kTplSpacing = 27;
inline constexpr uint32_t kTplColour = 28;
inline constexpr uint32_t kTplDelay = 29;
inline constexpr uint32_t kTplFlags = 30;
inline constexpr uint32_t kTplIconX = 32;   // s16
inline constexpr uint32_t kTplIconY = 34;   // s16
inline constexpr uint32_t kTplArrowX = 36;  // u16
inline constexpr uint32_t kTplArrowY = 38;  // u16
inline constexpr uint32_t kTplArrowScript = 40;

// The list (head, sentinel and the no-text value come with the scene
// set-up) and its shared bytes.
inline constexpr uint32_t kWindowWalkLimit = 2048;
inline constexpr uint32_t kLineBufferBase = 0x02004720;  // EWRAM copy of VRAM 0x6000000
inline constexpr uint32_t kWindowKeys = 0x03001FB0;      // u16: A and B newly pressed
inline constexpr uint32_t kScrollStepPending = 0x03000644;
inline constexpr uint32_t kLineNotFlushed = 0x03000645;
inline constexpr uint32_t kTextVariant = 0x03000646;

// Script window slots n = 0-3.
inline constexpr uint32_t kSlotWindows = 0x030005F0;    // u32 each
inline constexpr uint32_t kSlotTemplates = 0x03000600;  // u8 each
inline constexpr uint32_t kSlotStates = 0x03000604;     // u8 each
inline constexpr uint32_t kWindowSlotCount = 4;

// Actors the windows use: 0 the more-text arrow, 3-7 the inline icons.
inline constexpr uint8_t kWindowActorMode = 120;
inline constexpr uint32_t kFirstIconActor = 3;
inline constexpr uint32_t kIconActors = 5;

// Window-runner error kinds.
enum WindowError : uint32_t {
    kWindowRoutineFailed = 2,  // text code 0xF4's routine did not answer done
    kWindowBudget = 3,
    kWindowBroken = 4,  // list, size, scroll, icon, clear, glyph or control-code failure
    kWindowBadAccess = 5,
};

// Writes the error into the runner unless one is already recorded; answers false.
bool record_window_error(ServiceRunner& runner, uint32_t error, uint32_t opcode, uint32_t address);

// Guest address of actor i of the current table (no checks), 0 without a table.
uint32_t window_actor(MachineCore& core, uint32_t index);
// A table exists and holds at least `count` actors.
bool actors_available(MachineCore& core, uint32_t count);

// A new zero-filled window appended to the window list, or 0 when the heap
// is full or the list is broken.
uint32_t create_message_window(MachineCore& core);
bool init_message_window(MachineCore& core, uint32_t window, uint8_t width, uint8_t height, uint8_t start_x,
                         uint8_t spacing, uint8_t delay, uint8_t colour, uint8_t flags, uint32_t vram, uint32_t map);
bool start_window_text(MachineCore& core, uint32_t window, uint32_t text);
bool destroy_message_window(MachineCore& core, uint32_t window);
bool show_more_arrow(MachineCore& core, uint32_t window);
bool hide_window_icons(MachineCore& core, uint32_t window);
bool scroll_window_icons(MachineCore& core, uint32_t window, bool drop);
bool flush_window_line(MachineCore& core, uint32_t window);
bool scroll_window_text(MachineCore& core, uint32_t window, bool second_step);
// Event-script opcodes 25, 26, 27, 56 and 84; `arguments` is the first operand byte.
bool run_window_opcode(MachineCore& core, uint32_t opcode, uint32_t arguments);

bool run_message_windows(MachineCore& core, ServiceRunner& runner, uint32_t budget);

}  // namespace pn
