#include "platform/random.h"

#include <windows.h>

#include <bcrypt.h>

#include <atomic>

namespace quenlet::platform {

uint32_t random_u32() {
    uint32_t value = 0;
    if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&value), sizeof value,
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0)
        return value;
    // Never seen; still a number no other run of this moment takes.
    static std::atomic<uint32_t> counter{0};
    return static_cast<uint32_t>(GetTickCount64()) * 2654435761u ^ GetCurrentProcessId() << 16 ^
           counter++;
}

}  // namespace quenlet::platform
