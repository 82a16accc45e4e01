// Sample application "velmar.exe": stands in for Lumora's main executable in
// the sample payload and in tests. Like the real application it serves the
// shutdown pipe and exits once it has read the request.
#include <windows.h>

#include <string_view>

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\velmar_shutdown_signal";
constexpr std::string_view kRequest = "shutdown";

// Reads what one client writes until it closes its end or the request is in.
bool read_request(HANDLE pipe) {
    char buffer[64];
    size_t have = 0;
    while (have < kRequest.size()) {
        DWORD got = 0;
        if (!ReadFile(pipe, buffer + have, static_cast<DWORD>(sizeof buffer - have), &got,
                      nullptr) ||
            got == 0) {
            break;
        }
        have += got;
    }
    return std::string_view(buffer, have).starts_with(kRequest);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    for (;;) {
        HANDLE pipe = CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 512, 512,
                                       0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) return 1;
        const bool connected =
            ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
        const bool shutdown = connected && read_request(pipe);
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
        if (shutdown) return 0;
    }
}
