// Sample library of the sample payload: a little real x86-64 code with calls
// and branches, so the packer's branch filter has something to do.
#include <windows.h>

#include <cstdint>

extern "C" __declspec(dllexport) uint32_t vcore_checksum(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

extern "C" __declspec(dllexport) int vcore_version() {
    return 3;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
