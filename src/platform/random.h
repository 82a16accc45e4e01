// Random numbers from the system's generator, for names that must not be
// guessed or repeated by another run.
#pragma once

#include <cstdint>

namespace quenlet::platform {

uint32_t random_u32();

}  // namespace quenlet::platform
