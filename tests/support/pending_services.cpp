/*
 * Each probe builds a fresh core, writes the least guest memory the operation needs, runs it once
 * and looks for its effect in memory. Nothing is shared between probes or with the calling test.
 * Checking memory as well as the answer means that a placeholder which merely returns true still
 * counts as not built.
 */
#include "support/pending_services.h"

#include "engine/actors.h"
#include "engine/background_scripts.h"
#include "engine/screen_effects.h"
#include "screens/made_items_shelf.h"
#include "services/heap.h"
#include "services/text_printer.h"
#include "support/guest_builder.h"

namespace pn::test {

bool actor_setters_built() {
    auto probe = make_core();
    put_actor_table(*probe, 0x2000000, 1);
    set_actor_script(*probe, 0, 0x8000100);
    // The setter's answer is not used here, so a stray memory access is checked through the core's
    // flag instead.
    return !probe->bad_access && probe->read32(0x2000004) == 0x8000100;
}

bool screen_effect_start_built() {
    auto probe = make_core();
    GuestWriter(*probe).put32(0x3003070, 0x2000000).put8(0x3002E10, 1);
    return start_screen_effect_checked(*probe, 0, 0x8000100) && probe->read32(0x2000000 + 24) == 0x8000100;
}

bool background_start_built() {
    auto probe = make_core();
    GuestWriter(*probe).put32(0x3002E08, 0x2000000).put8(0x3002C80, 1);
    return start_background_script(*probe, 0, 0x81, 0x8000100) && probe->read32(0x2000000 + 20) == 0x8000100;
}

bool glyph_drawing_built() {
    auto probe = make_core();
    // The heap has to be set up before the glyph is drawn; if that fails, drawing counts as not
    // built.
    if (!init_heap(*probe)) return false;
    GuestWriter(*probe).put8(0x2000000, 0xFF);
    return draw_glyph(*probe, 0x2000000, 0x2001000, 2, 0, 0) && probe->read8(0x2001000) != 0;
}

bool background_script_start_built() {
    auto probe = make_core();
    GuestWriter(*probe).put32(0x3002E08, 0x2000000).put8(0x3002C80, 1);
    return start_background_script_checked(*probe, 0, 0x81, 0x8000100) && probe->read32(0x2000000 + 20) == 0x8000100;
}

bool made_item_removal_built() {
    auto probe = make_core();
    GuestWriter(*probe).put8(0x201EE40, 1).put8(0x201EE41, 2);
    // Removing entry 0 of {1, 2} must move the 2 down to the front.
    return remove_made_item(*probe, 0) && probe->read8(0x201EE40) == 2;
}

}  // namespace pn::test
