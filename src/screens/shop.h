#pragma once
// The accessory shop: sells the dress-up screen's base parts in their colour
// variants. The stock of the current shop is copied to a working list with
// the owned variants; a row cursor and a colour cursor pick what is shown.
#include <cstdint>

namespace pn {

struct MachineCore;

inline constexpr uint32_t kShopVariable = 33;             // byte variable
inline constexpr uint32_t kShopStockLists = 0x2002AD8;    // u32 per shop
inline constexpr uint32_t kShopStock = 0x3001170;         // 4 bytes per row
inline constexpr uint32_t kShopRowCount = 0x3001168;      // u32
inline constexpr uint32_t kShopColourCursors = 0x3001188; // u8 per row
inline constexpr uint32_t kShopRows = 6;                  // room before the colour cursors
inline constexpr uint32_t kShopRowVariable = 96;          // byte variable
inline constexpr uint32_t kShopPriceVariable = 34;        // halfword variable
inline constexpr uint32_t kShopToPayVariable = 192;       // halfword variable

bool load_shop_stock(MachineCore& core);
bool draw_shop_list(MachineCore& core);
bool move_shop_row(MachineCore& core, bool down);
bool move_shop_colour(MachineCore& core, bool right);
void highlight_shop_row(MachineCore& core, uint32_t row, bool on);
void reset_colour_cursor(MachineCore& core, uint32_t row);
bool show_shop_preview(MachineCore& core, uint32_t row, uint8_t variant_bit);
bool show_colour_swatches(MachineCore& core);
bool show_owned_count(MachineCore& core);
bool show_shop_money(MachineCore& core);
// 0 none of the bits owned, 2 all of them, else 1.
uint32_t ownership_state(MachineCore& core, uint32_t part, uint8_t bits);

}  // namespace pn
