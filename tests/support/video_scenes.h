#pragma once
// Seeded pictures for the renderer and whole machines for the frame loop,
// shared by the output-lock test and the benchmarks.
#include <cstdint>
#include <memory>

#include "machine/machine_core.h"
#include "support/guest_builder.h"

namespace pn::test {

// Tiles with a third of their pixels transparent, varied maps at screen
// bases 28-31 and random palettes.
void fill_video_memory(MachineCore& core, uint32_t seed = 12345);

// Four scrolled text layers, 128 sprites (half affine), both windows and
// alpha blending.
std::unique_ptr<MachineCore> heavy_frame();
// The heavy picture with the OBJ window, mosaic on layers and sprites and
// brightness decrease.
std::unique_ptr<MachineCore> heavy_effects_frame();
// One layer and 128 sprites crowded onto a band of 32 lines.
std::unique_ptr<MachineCore> crowded_lines_frame();
// One layer and eight sprites.
std::unique_ptr<MachineCore> light_frame();

// Random video memory and registers: any mode, windows, mosaic and effect.
void random_picture(MachineCore& core, uint32_t seed);

// The bootable image with 64 moving actors, the heavy picture and the
// sound driver mixing twelve channels into the FIFOs.
struct BusyMachine {
    RomBuilder rom;
    std::unique_ptr<MachineCore> core;
};
std::unique_ptr<BusyMachine> busy_machine();

}  // namespace pn::test
