// Sample library of the sample payload: a small software blend routine.
#include <windows.h>

#include <cstdint>

extern "C" __declspec(dllexport) void vrender_blend(uint32_t* dst, const uint32_t* src, size_t n,
                                                    uint8_t alpha) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            // Integer division drops the fraction: a 200, b 100 and alpha 128 give 38200 / 255 =
            // 149. The two weights add up to 255, so a result never passes 255 or spills into the
            // next byte.
            const uint32_t a = (dst[i] >> shift) & 0xFF, b = (src[i] >> shift) & 0xFF;
            out |= ((a * (255u - alpha) + b * alpha) / 255u) << shift;
        }
        dst[i] = out;
    }
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
