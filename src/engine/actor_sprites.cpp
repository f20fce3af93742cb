// The sprite build: camera follow, affine slot packing, the depth sort and
// the OAM buffer.
#include <utility>

#include "engine/actors.h"
#include "engine/scene_loading.h"
#include "engine/event_script.h"
#include "machine/bios.h"
#include "machine/machine_core.h"
#include "services/display_shadows.h"

namespace pn {

namespace {

uint32_t count(MachineCore& core) { return core.read8(kActorCount); }

// -300 gives -1 here, while a shift by 8 would give -2, so offsets to the left and right of the
// origin are scaled alike.
constexpr int32_t t8(int32_t v) { return v / 256; }  // truncated toward zero

// A working copy of one 8-byte list record: the key at byte 0, the priority at 4 and the actor
// index at 5.
struct SortEntry {
    int32_t key;
    uint8_t priority;
    uint8_t index;
};

// Entry M at `at` moves toward the front one place at a time while `before`
// holds for the entry in front of it, never past `first`.
template <typename Before>
uint32_t move_forward(SortEntry* e, uint32_t at, uint32_t first, Before before) {
    while (at > first && before(e[at - 1], e[at])) {
        std::swap(e[at - 1], e[at]);
        --at;
    }
    return at;
}

// Orders by lower priority number, then higher key, then lower index; last is inclusive. The index
// is compared only where neighbours already tie, so keys 5, 1, 5 with indices 3, 2, 1 end as
// indices 3, 1, 2. A general sort with the index as tie-breaker would change that order.
void sort_entries(SortEntry* e, uint32_t first, uint32_t last) {
    auto lower_key = [](const SortEntry& p, const SortEntry& m) { return p.priority >= m.priority && p.key < m.key; };
    for (uint32_t i = first; i < last; ++i) {
        SortEntry& a = e[i];
        SortEntry& b = e[i + 1];
        if (b.priority < a.priority) {
            // a and b are references into the array, so after the swap the entry to move forward
            // sits at i.
            std::swap(a, b);
            uint32_t at = move_forward(e, i, first,
                                       [](const SortEntry& p, const SortEntry& m) { return p.priority > m.priority; });
            // Having passed the higher priority numbers, the entry still has to find its place by
            // key among those of its own priority.
            if (at > first && e[at - 1].priority == e[at].priority && e[at - 1].key < e[at].key)
                move_forward(e, at, first, lower_key);
        } else if (a.priority == b.priority && a.key < b.key) {
            std::swap(a, b);
            move_forward(e, i, first, lower_key);
        } else if (a.priority == b.priority && a.key == b.key && a.index > b.index) {
            std::swap(a, b);
            move_forward(e, i, first, [](const SortEntry& p, const SortEntry& m) {
                return p.priority >= m.priority && p.key <= m.key && p.index > m.index;
            });
        }
    }
}

// Layers aimed at camera-carrying actors, each claimed by the first such
// actor in last frame's sort order.
void follow_cameras(MachineCore& core) {
    // The list has not been sorted yet for this frame when this runs, so its order is the one left
    // by the previous build.
    const uint32_t list = core.read32(kSpriteSortList);
    const uint32_t n = count(core);
    uint32_t claimed = 0;
    for (uint32_t k = 0; k < n && claimed != 0xF; ++k) {
        const uint32_t a = actor_address(core, core.read8(list + 8 * k + 5));
        if (core.read8(a + actor::kActive) == 0) continue;
        const uint8_t placement = core.read8(a + actor::kPlacement);
        // Bits 0 to 3 of the placement name layers, bits 4 and 5 the axes that follow, and the top
        // two bits have to be 0 for an actor that carries a camera.
        if ((placement >> 6) != 0) continue;
        uint32_t marked = 0;
        for (uint32_t j = 0; j < 4; ++j) {
            if (!(placement >> j & 1) || (claimed >> j & 1)) continue;
            // The layer is claimed even when neither axis bit is set, which keeps later actors
            // from moving it.
            claimed |= 1u << j;
            const int32_t x = int32_t(core.read32(a + actor::kX)) >> 16;
            const int32_t y = int32_t(core.read32(a + actor::kY)) >> 16;
            const int32_t h = int32_t(core.read32(a + actor::kHeight)) >> 16;
            const int16_t tx = int16_t(uint16_t(x - core.read16(kCameraTargetX)));
            const int16_t ty = int16_t(uint16_t(y + h - core.read16(kCameraTargetY)));
            int32_t ox = 0;
            int32_t oy = 0;
            aim_layer_camera(core, j, tx, ty, ox, oy);
            const uint32_t shadow = kShadowBackgrounds + 48 * j;
            if (placement & 0x10) {
                // The offset is 16.16 fixed point and the layer base is its negated whole part:
                // 0x00280000 is 40 and stores 0xFFD8, which is -40.
                const uint16_t base = uint16_t(-(ox >> 16));
                // Comparing before the write keeps a layer that did not move from being marked
                // dirty.
                if (core.read16(shadow + 2) != base) marked |= 1u << j;
                core.write16(shadow + 2, base);
            }
            if (placement & 0x20) {
                const uint16_t base = uint16_t(-(oy >> 16));
                if (core.read16(shadow + 4) != base) marked |= 1u << j;
                core.write16(shadow + 4, base);
            }
        }
        if (marked) mark_backgrounds_dirty(core, marked);
    }
}

// The camera-box rule of one axis.
struct Element {
    // The OAM attribute halfwords of one piece of a frame. The low 8 bits of t0 and the low 9 bits
    // of t1 are signed y and x offsets from the actor.
    uint16_t t0, t1, t2;
};

// Values shared by all the elements of one actor. The fields from sx to C are filled only when the
// actor has an affine slot.
struct DrawState {
    int32_t X, Y;
    uint32_t mode, mosaic, priority, double_size;
    uint8_t slot;
    uint8_t palette;
    int32_t sx, sy, ax, ay, px, py, S, C;
};

void write_element(MachineCore& core, uint32_t entry, const Element& p, const DrawState& d) {
    uint16_t a0, a1, a2;
    if (d.slot == kNoAffineSlot) {
        // The masks keep shape, size, flips and colour mode from the frame data and clear the bits
        // that the actor's flags supply. Positions wrap at 8 bits for y and 9 bits for x.
        a0 = uint16_t((p.t0 & 0xE300) | ((d.Y + p.t0) & 0xFF) | d.mode << 10 | d.mosaic << 12);
        a1 = uint16_t((p.t1 & 0xFE00) | ((d.X + p.t1) & 0x1FF));
        a2 = uint16_t((p.t2 & 0xF3FF) | d.priority << 10);
    } else {
        // Sign-extends the 9-bit offset: 0x1F0 becomes -16.
        const int32_t tx = int32_t(uint32_t(p.t1 & 0x1FF) << 23) >> 23;
        const int32_t ty = int8_t(p.t0 & 0xFF);
        // Eight bytes per shape and two per size: a width byte followed by a height byte.
        const uint32_t dim = kObjDimensions + (p.t0 >> 14) * 8 + (p.t1 >> 14) * 2;
        const int32_t w2 = core.read8(dim) >> 1;
        const int32_t h2 = core.read8(dim + 1) >> 1;
        // The distance that scaling moves the anchor, which is held in 1/256 pixels: an anchor of
        // 4096 at scale 512 gives 8192 - 4096, or 16 pixels, taken off again below.
        const int32_t AX = int32_t(int16_t(uint16_t(t8(d.ax * d.sx) - d.ax))) >> 8;
        const int32_t AY = int32_t(int16_t(uint16_t(t8(d.ay * d.sy) - d.ay))) >> 8;
        // Scales the centre of the element and steps back half its width, twice for a double-size
        // box. With tx -16, width 32 and scale 512 that is -32 + 32 - 16 = -16, or -32 when
        // doubled. The pivot terms cancel when C is 256 and S is 0.
        const int32_t x = d.X + t8(tx * d.sx) - (d.double_size ? w2 : 0) + t8(w2 * d.sx) - w2 - AX + d.px -
                          t8(d.px * d.C) - t8(d.py * d.S);
        const int32_t y = d.Y + t8(ty * d.sy) - (d.double_size ? h2 : 0) + t8(h2 * d.sy) - h2 - AY + d.py +
                          t8(d.px * d.S) - t8(d.py * d.C);
        a0 = uint16_t((y & 0xFF) | 0x100 | d.mode << 10 | d.mosaic << 12 | (p.t0 & 0xE200) | d.double_size << 9);
        // An affine entry holds its matrix number in bits 9 to 13, where a plain entry has its
        // flips, so only the size bits are kept.
        a1 = uint16_t((p.t1 & 0xC000) | (d.slot & 0x1F) << 9 | (x & 0x1FF));
        a2 = uint16_t(p.t2 | d.priority << 10);
    }
    // A high nibble of 0 means no override; 0x30 puts palette 3 into bits 12 to 15.
    if (d.palette & 0xF0) a2 = uint16_t((a2 & 0x0FFF) | (d.palette & 0xF0) << 8);
    // The halfword at entry + 6 is left alone because it holds matrix values that draw_actor
    // writes.
    core.write16(entry, a0);
    core.write16(entry + 2, a1);
    core.write16(entry + 4, a2);
}

// Draws one actor's frame from OAM entry `next`; answers the next free entry.
// Elements that do not fit the 128 entries are dropped.
uint32_t draw_actor(MachineCore& core, uint32_t a, uint32_t next) {
    const uint32_t frame = core.read32(a + actor::kFrame);
    const uint8_t flags = core.read8(a + actor::kFlags);
    DrawState d{};
    d.slot = core.read8(a + actor::kAffineSlot);
    if (d.slot != kNoAffineSlot) {
        d.sx = int16_t(core.read16(a + actor::kScaleX));
        d.sy = int16_t(core.read16(a + actor::kScaleY));
        const uint16_t angle = core.read16(a + actor::kAngle);
        int16_t m[4];
        // The hardware matrix maps screen pixels back to the sprite, so it takes the reciprocal: a
        // scale of 512, twice the size, becomes 128.
        make_affine_matrix(int16_t(divide_or_zero(65536, d.sx)), int16_t(divide_or_zero(65536, d.sy)), angle, m);
        // A matrix is spread over the fourth halfword of four OAM entries in a row, hence 32 bytes
        // per slot and steps of 8.
        const uint32_t group = kOamBuffer + 6 + 32 * (d.slot & 0x1F);
        for (uint32_t k = 0; k < 4; ++k) core.write16(group + 8 * k, uint16_t(m[k]));
        d.ax = int16_t(core.read16(a + actor::kAnchorX));
        d.ay = int16_t(core.read16(a + actor::kAnchorY));
        d.px = int8_t(core.read8(a + actor::kPivotX));
        d.py = int8_t(core.read8(a + actor::kPivotY));
        d.S = int16_t(core.read16(kSineTable + 2 * (angle >> 8)));
        // The top byte of the angle picks one of 256 steps, and 0x80 bytes are 64 halfwords, a
        // quarter turn, which makes the sine a cosine.
        d.C = int16_t(core.read16(kSineTable + 0x80 + 2 * (angle >> 8)));
    }
    update_screen_position(core, a);
    d.X = int16_t(core.read16(a + actor::kScreenX));
    d.Y = int16_t(core.read16(a + actor::kScreenY));
    d.mode = flags & 3u;
    d.priority = flags >> 2 & 3u;
    d.mosaic = flags >> 4 & 1u;
    d.double_size = flags >> 5 & 1u;
    d.palette = core.read8(a + actor::kPaletteOverride);
    const uint8_t elements = core.read8(frame);
    // Counts from 0x80 up draw nothing and use no OAM entry.
    if (elements >= 0x80) return next;
    for (uint32_t k = 0; k < elements && next < kOamEntries; ++k, ++next) {
        const uint32_t at = frame + 2 + 6 * k;
        const Element p{core.read16(at), core.read16(at + 2), core.read16(at + 4)};
        write_element(core, kOamBuffer + 8 * next, p, d);
    }
    return next;
}

}  // namespace

// Numbers the affine slots afresh and lets actors with equal scales and angle share one, so the
// limit applies to different transforms rather than actors. Two actors at one transform and a
// third at another use two slots.
bool assign_affine_slots(MachineCore& core) {
    for (uint32_t slot = 0; slot < kAffineSlots; ++slot) core.write8(kAffineSlotUse + slot, 255);
    struct Given {
        uint32_t scales;
        uint16_t angle;
        uint8_t slot;
    };
    // The actor count is a byte, so at most 255 records are added, repeats included.
    Given given[256];
    uint32_t given_count = 0;
    uint32_t next_slot = 0;
    const uint32_t n = count(core);
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t a = actor_address(core, j);
        if (core.read8(a + actor::kActive) == 0 || core.read8(a + actor::kAffineSlot) == kNoAffineSlot) continue;
        // One 32-bit read takes both scales, which relies on kScaleY following directly behind
        // kScaleX.
        const uint32_t scales = core.read32(a + actor::kScaleX);
        const uint16_t angle = core.read16(a + actor::kAngle);
        uint32_t slot = kAffineSlots;
        for (uint32_t k = 0; k < given_count; ++k)
            if (given[k].scales == scales && given[k].angle == angle) {
                slot = given[k].slot;
                break;
            }
        if (slot == kAffineSlots) {
            if (next_slot == kAffineSlots) return false;
            slot = next_slot++;
            core.write8(kAffineSlotUse + slot, 1);
        }
        core.write8(a + actor::kAffineSlot, uint8_t(slot));
        given[given_count++] = Given{scales, angle, uint8_t(slot)};
    }
    // False can also mean a bad memory access, so build_sprites tests bad_access to tell it from
    // running out of slots.
    return !core.bad_access;
}

// Exchanges the six bytes in use of two 8-byte records; bytes 6 and 7 stay where they are.
void swap_sort_entries(MachineCore& core, uint32_t a, uint32_t b) {
    const uint32_t key = core.read32(a);
    const uint8_t priority = core.read8(a + 4);
    const uint8_t index = core.read8(a + 5);
    core.write32(a, core.read32(b));
    core.write8(a + 4, core.read8(b + 4));
    core.write8(a + 5, core.read8(b + 5));
    core.write32(b, key);
    core.write8(b + 4, priority);
    core.write8(b + 5, index);
}

void sort_sprite_list(MachineCore& core, uint32_t list, uint32_t first, uint32_t last) {
    // last is inclusive and has to fit the local array. A range of fewer than two entries needs no
    // sorting.
    if (first >= last || last > 255) return;
    SortEntry e[256];
    for (uint32_t i = first; i <= last; ++i) {
        const uint32_t at = list + 8 * i;
        e[i] = SortEntry{int32_t(core.read32(at)), core.read8(at + 4), core.read8(at + 5)};
    }
    sort_entries(e, first, last);
    for (uint32_t i = first; i <= last; ++i) {
        const uint32_t at = list + 8 * i;
        core.write32(at, uint32_t(e[i].key));
        core.write8(at + 4, e[i].priority);
        core.write8(at + 5, e[i].index);
    }
}

// Fills the OAM buffer for one frame. Cameras come first because they use the order of the
// previous build, and slots are packed before drawing because draw_actor writes each matrix into
// the group of its slot.
bool build_sprites(MachineCore& core, ScriptRunner& runner) {
    if (runner.error != kActorOk) return false;
    follow_cameras(core);
    // A bad memory access is not reported here but by the check at the end, which gives its
    // address.
    if (!assign_affine_slots(core) && !core.bad_access)
        return record_script_error(runner, kActorFailed, runner.opcode, kAffineSlotUse);
    const uint32_t list = core.read32(kSpriteSortList);
    const uint32_t n = count(core);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t e = list + 8 * k;
        const uint8_t i = core.read8(e + 5);
        // The list keeps its actor indices from build to build; just the keys and priorities are
        // refreshed before sorting.
        core.write32(e, uint32_t(sprite_sort_key(core, i)));
        core.write8(e + 4, uint8_t(core.read8(actor_address(core, i) + actor::kFlags) >> 2 & 3));
    }
    // Entries outside this range keep their places but are still drawn.
    sort_sprite_list(core, list, core.read8(kSortFirst), core.read8(kSortLast));
    uint32_t next = 0;
    for (uint32_t k = 0; k < n && !core.bad_access; ++k) {
        const uint32_t a = actor_address(core, core.read8(list + 8 * k + 5));
        if (core.read8(a + actor::kActive) == 0 || core.read32(a + actor::kFrame) == 0) continue;
        next = draw_actor(core, a, next);
    }
    for (; next < kOamEntries; ++next) {
        const uint32_t entry = kOamBuffer + 8 * next;
        // x 240 and y 160 lie just outside the 240 by 160 screen, which hides the entries left
        // over. The halfword at entry + 6 is not cleared, since it may belong to a matrix.
        core.write16(entry, 160);
        core.write16(entry + 2, 240);
        core.write16(entry + 4, 0);
    }
    if (core.bad_access) return record_script_error(runner, kActorBadAccess, 0, core.first_bad_address);
    return true;
}

}  // namespace pn
