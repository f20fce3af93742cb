#pragma once
#include <cstdint>

namespace pn {

// The answer of a native routine reached by guest address.
enum DispatchResult : uint32_t {
    kNotMine = 0,  // ask the next dispatcher
    kDone = 1,
    kFailed = 2,   // also whenever the bad-access flag is set
};

}  // namespace pn
