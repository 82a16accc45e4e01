// libFuzzer target for the Brotli decoder: any input must decode or fail
// cleanly, within the output bound, and both entry points must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/brotli/brotli.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quenlet::codec;
    constexpr size_t kLimit = 1 << 20;
    const auto decoded = brotli_decode({data, size}, kLimit);
    if (!decoded) return 0;
    if (decoded->size() > kLimit) std::abort();
    std::vector<uint8_t> again(decoded->size());
    if (!brotli_decode_into({data, size}, again) || again != *decoded) std::abort();
    return 0;
}
