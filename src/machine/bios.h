#pragma once
// Native stand-ins for the console firmware's services. The memory services
// go through the bus and report failure by the bad-access flag (or their
// argument checks); the arithmetic ones are plain functions.
#include <cstdint>

namespace pn {

struct MachineCore;

// Control word: bits 0-20 the unit count, bit 24 fill, bit 26 32-bit units.
bool copy_or_fill_block(MachineCore& core, uint32_t source, uint32_t destination, uint32_t control);
bool copy_or_fill_units(MachineCore& core, uint32_t source, uint32_t destination, uint32_t count, uint32_t unit,
                        bool fill);
// The console's LZ77 format (header type 0x10, 24-bit size). Output already
// written stays when the stream is refused part-way.
bool decompress_lz77(MachineCore& core, uint32_t source, uint32_t destination, uint32_t maximum);
// The same stream, but only the first `room` output bytes are stored: for a
// block that a longer stream would run past. The rest is decoded and dropped.
bool decompress_lz77_within(MachineCore& core, uint32_t source, uint32_t destination, uint32_t room,
                            uint32_t maximum);

// Scales are 8.8 fixed point; the angle's high byte gives 256 steps per turn.
// out = PA, PB, PC, PD.
void make_affine_matrix(int16_t scale_x, int16_t scale_y, uint16_t angle, int16_t out[4]);
uint32_t integer_sqrt(uint32_t n);
int32_t divide_or_zero(int32_t numerator, int32_t divisor);
int32_t remainder_or_zero(int32_t numerator, int32_t divisor);
// 0 = +x, 0x4000 = +y, 0x8000 = -x, 0xC000 = -y.
uint16_t arctan2_angle(int32_t x, int32_t y);

}  // namespace pn
