// Operations the machine calls that have no native version yet.
//
// Each one answers failure, so the machine ends in the fault its caller
// records for it, exactly as it does for any guest routine without a native
// version. When an operation is built in its own module, its entry here is
// deleted.
#include "machine/machine_core.h"

namespace pn {

}  // namespace pn
