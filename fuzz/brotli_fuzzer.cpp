// libFuzzer target for the Brotli decoder: any input must decode or fail
// cleanly, within the output bound, and both entry points must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/brotli/brotli_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quenlet::codec::brotli;
    constexpr size_t kLimit = 1 << 20;
    std::vector<uint8_t> decoded;
    if (decode_to_vector({data, size}, kLimit, decoded) != nullptr) return 0;
    if (decoded.size() > kLimit) std::abort();
    std::vector<uint8_t> again(decoded.size());
    if (decode_to_buffer({data, size}, again) != nullptr || again != decoded) std::abort();
    return 0;
}
