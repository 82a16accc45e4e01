// Decodes every file of the embedded page many times with our decoder and
// with libbrotli in the same run and prints the time ratio, then the time to
// serve the largest file (lookup + decompression). Optional arguments name
// extra Brotli streams to time the same way.
#include <brotli/decode.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codec/brotli/brotli.h"
#include "shell/asset_resolver.h"
#include "shell/ui_bundle.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    std::string name;
    std::vector<uint8_t> stream;
    size_t size;
};

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One round: every sample decoded `reps` times; returns the seconds taken.
template <class Decode>
double round_time(const std::vector<Sample>& samples, int reps, Decode decode) {
    std::vector<uint8_t> out;
    const auto start = Clock::now();
    for (int r = 0; r < reps; ++r) {
        for (const Sample& s : samples) {
            out.resize(s.size);
            if (!decode(s, out)) {
                std::fprintf(stderr, "decode failed: %s\n", s.name.c_str());
                std::exit(1);
            }
        }
    }
    return seconds_since(start);
}

bool ours(const Sample& s, std::vector<uint8_t>& out) {
    return quenlet::codec::brotli_decode_into(s.stream, out).has_value();
}

bool reference(const Sample& s, std::vector<uint8_t>& out) {
    size_t size = out.size();
    return BrotliDecoderDecompress(s.stream.size(), s.stream.data(), &size, out.data()) ==
               BROTLI_DECODER_RESULT_SUCCESS &&
           size == s.size;
}

void compare(const char* title, const std::vector<Sample>& samples, int reps) {
    size_t bytes = 0;
    for (const Sample& s : samples) bytes += s.size;
    // Rounds alternate between the two decoders and the best of each counts,
    // so load from other processes on the machine skews both alike.
    double t_ours = 1e30, t_ref = 1e30;
    for (int round = 0; round < 25; ++round) {
        t_ours = std::min(t_ours, round_time(samples, reps, ours));
        t_ref = std::min(t_ref, round_time(samples, reps, reference));
    }
    const double mb = static_cast<double>(bytes) * reps / 1e6;
    std::printf("%s: %zu files, %zu bytes, x%d\n", title, samples.size(), bytes, reps);
    std::printf("  ours      %8.2f ms  %8.1f MB/s\n", t_ours * 1e3, mb / t_ours);
    std::printf("  libbrotli %8.2f ms  %8.1f MB/s\n", t_ref * 1e3, mb / t_ref);
    std::printf("  ratio ours/libbrotli: %.3f\n", t_ours / t_ref);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quenlet::shell;
    const AssetBundle& bundle = ui_bundle();
    std::vector<Sample> samples;
    const BundleEntry* largest = nullptr;
    for (const BundleEntry& e : bundle.entries) {
        samples.push_back({std::string(e.key), {e.stored.begin(), e.stored.end()}, e.size});
        if (!largest || e.size > largest->size) largest = &e;
    }
    if (!largest) {
        std::fputs("the bundle is empty\n", stderr);
        return 1;
    }
    compare("embedded page", samples, 200);

    std::vector<Sample> extra;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::vector<uint8_t> stream(std::istreambuf_iterator<char>(in), {});
        auto decoded = quenlet::codec::brotli_decode(stream, size_t{1} << 30);
        if (!decoded) {
            std::fprintf(stderr, "%s: %s\n", argv[i], decoded.error().c_str());
            return 1;
        }
        extra.push_back({argv[i], std::move(stream), decoded->size()});
    }
    if (!extra.empty()) compare("extra streams", extra, 3);

    const std::string uri = std::string(kAppOrigin) + std::string(largest->key);
    constexpr int kServes = 2000;
    double per_serve = 1e30;
    size_t served = 0;
    for (int round = 0; round < 10; ++round) {
        const auto start = Clock::now();
        served = 0;
        for (int i = 0; i < kServes; ++i) {
            auto asset = serve(bundle, uri);
            if (!asset) return 1;
            served += asset->bytes.size();
        }
        per_serve = std::min(per_serve, seconds_since(start) / kServes);
    }
    std::printf("serve %s (%zu bytes): %.1f us per request\n", std::string(largest->key).c_str(),
                served / kServes, per_serve * 1e6);
    return 0;
}
