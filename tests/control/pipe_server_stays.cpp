// Test double: serves the shutdown pipe named on its command line (or the real
// name), reads every request and keeps running until it is killed.
#include <windows.h>

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "\\\\.\\pipe\\velmar_shutdown_signal";
    for (;;) {
        HANDLE pipe = CreateNamedPipeA(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512,
                                       512, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE) {
            // The single instance lives on until the client has closed its
            // end too: wait for that rather than end.
            Sleep(10);
            continue;
        }
        if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
            char buffer[64];
            DWORD got = 0;
            while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got != 0) {
            }
        }
        DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
    }
}
