#pragma once
// The dispatchers of the guest module the made-items shelf and the dress-up
// screen share: the shelf's routines are asked first, then the dress-up's.
// run_shelf_dress_up_script_routine and run_shelf_dress_up_text_routine are
// declared with the other screen dispatchers.
#include "screens/screen_dispatch.h"

namespace pn {

// The module's reset of the collection state, reached from message text.
inline constexpr uint32_t kResetCollectionRoutine = 0x80CB028;

}  // namespace pn
