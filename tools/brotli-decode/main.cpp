// Decodes a Brotli stream from stdin to stdout with the installer's decoder.
#include <cstdio>
#include <vector>

#include "codec/brotli/brotli.h"

int main() {
    std::vector<uint8_t> input;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        input.insert(input.end(), chunk, chunk + n);
    if (std::ferror(stdin)) {
        std::fputs("brotli-decode: cannot read stdin\n", stderr);
        return 1;
    }
    // Enough for any test input; the limit only guards against hostile streams.
    auto out = quenlet::codec::brotli_decode(input, size_t{1} << 31);
    if (!out) {
        std::fprintf(stderr, "brotli-decode: %s\n", out.error().c_str());
        return 1;
    }
    if (!out->empty() && std::fwrite(out->data(), 1, out->size(), stdout) != out->size()) return 1;
    return 0;
}
