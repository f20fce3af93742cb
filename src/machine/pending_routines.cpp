// Operations the machine calls that have no native version yet.
//
// Each one answers failure, so the machine ends in the fault its caller
// records for it, exactly as it does for any guest routine without a native
// version. When an operation is built in its own module, its entry here is
// deleted.
//
// Interim answers kept elsewhere:
// - src/engine/event_opcodes.cpp, execute_event_opcode: an event-script
//   opcode without a native version yet answers the unknown-opcode error (1).
#include "machine/machine_core.h"

namespace pn {

}  // namespace pn
