/*
 * Chains two dispatchers: a result of kNotMine passes the call on, and any other result, failure
 * included, ends it there.
 */
#include "screens/shelf_dress_up.h"

#include "engine/dispatch.h"
#include "machine/machine_core.h"
#include "screens/dress_up.h"
#include "screens/made_items_shelf.h"
#include "services/save_data.h"

namespace pn {

DispatchResult run_shelf_dress_up_script_routine(MachineCore& core, uint32_t routine, uint32_t argument_address,
                                                 int32_t& argument_bytes) {
    argument_bytes = 0;
    const DispatchResult shelf = run_made_items_shelf_routine(core, routine, argument_address, argument_bytes);
    if (shelf != kNotMine) return shelf;
    return run_dress_up_script_routine(core, routine, argument_address, argument_bytes);
}

DispatchResult run_shelf_dress_up_text_routine(MachineCore& core, uint32_t routine) {
    const DispatchResult shelf = run_made_items_shelf_text_routine(core, routine);
    if (shelf != kNotMine) return shelf;
    // The reset is tested between the two, so it is reached when the shelf has declined the
    // address. Its outcome is read from bad_access, since the call itself gives no result here.
    if (routine_key(routine) == kResetCollectionRoutine) {
        reset_collection_state(core);
        return core.bad_access ? kFailed : kDone;
    }
    return run_dress_up_text_routine(core, routine);
}

}  // namespace pn
