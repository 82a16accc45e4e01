#include "platform/random.h"

#include <windows.h>

#include <ntsecapi.h>

#include <atomic>

namespace quenlet::platform {

uint32_t random_u32() {
    uint32_t value = 0;
    // The system's generator as advapi32 exports it, a DLL the installer
    // imports anyway (bcrypt.dll is not a known DLL and would be looked for
    // beside the installer first).
    if (RtlGenRandom(&value, sizeof value)) return value;
    // Never seen; still a number no other run of this moment takes.
    static std::atomic<uint32_t> counter{0};
    return static_cast<uint32_t>(GetTickCount64()) * 2654435761u ^ GetCurrentProcessId() << 16 ^
           counter++;
}

}  // namespace quenlet::platform
