#pragma once
#include <cstdint>

namespace pn {

// Why the machine stopped. The first fault of a machine's life is final.
enum FaultKind : uint32_t {
    kFaultNone = 0,
    kFaultBoot = 1,
    kFaultBadAccess = 2,
    kFaultEventScript = 3,
    kFaultScriptThreads = 4,
    kFaultPartnerFollow = 5,
    kFaultMessageWindows = 6,
    kFaultBackgroundScripts = 7,
    kFaultActors = 8,
    kFaultScreenEffects = 9,
    kFaultSoundDriver = 10,
    kFaultInterrupt = 11,
    kFaultDeferredRing = 12,
    kFaultGameErrorByte = 13,
    kFaultAudioOverflow = 14,
};

struct FaultRecord {
    uint32_t kind;
    uint32_t detail;
    uint32_t opcode;
    uint32_t address;
};

}  // namespace pn
