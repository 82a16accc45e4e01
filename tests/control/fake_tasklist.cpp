// Test probe program: answers like `tasklist /FI "IMAGENAME eq NAME" /NH`,
// listing running processes whose image name equals NAME in any letter case
// (Wine's own tasklist prints nothing). Each run appends a line to the file
// named by QUENLET_PROBE_LOG, so tests can count the probes.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    std::wstring image;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::wstring filter = argv[i + 1];
        if (std::wstring(argv[i]) == L"/FI" && filter.starts_with(L"IMAGENAME eq ")) {
            image = filter.substr(13);
        }
    }
    wchar_t log_path[MAX_PATH];
    if (GetEnvironmentVariableW(L"QUENLET_PROBE_LOG", log_path, MAX_PATH) != 0) {
        if (FILE* log = _wfopen(log_path, L"ab")) {
            std::fputs("probe\n", log);
            std::fclose(log);
        }
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    bool any = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, image.c_str()) == 0) {
            std::wprintf(L"%-25ls %8lu Console                    1      9,000 K\r\n",
                         entry.szExeFile, entry.th32ProcessID);
            any = true;
        }
    }
    CloseHandle(snapshot);
    if (!any) std::printf("INFO: No tasks are running which match the specified criteria.\r\n");
    return 0;
}
