// The shutdown request against real pipe servers, with short waits and a
// probe program of ours (Wine's tasklist prints nothing).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "control/shutdown.h"
#include "platform/fs.h"
#include "platform/handle.h"
#include "test_support/programs.h"
#include "test_support/temp_folder.h"

namespace quenlet::control {
namespace {

using platform::UniqueHandle;

std::wstring unique_pipe_name() {
    static std::atomic<int> counter{0};
    return L"\\\\.\\pipe\\quenlet-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter++);
}

class Shutdown : public ::testing::Test {
  protected:
    void SetUp() override {
        log_ = temp_.path() + L"\\probes.log";
        // Child processes inherit this environment, which is how the probe learns the log's path
        // without try_shutdown_app passing it on.
        SetEnvironmentVariableW(L"QUENLET_PROBE_LOG", log_.c_str());
    }
    void TearDown() override { SetEnvironmentVariableW(L"QUENLET_PROBE_LOG", nullptr); }

    ShutdownSettings settings(const std::wstring& pipe, uint32_t wait_ms) {
        ShutdownSettings s;
        s.pipe_name = pipe;
        s.probe_program = test_support::sibling_program(L"fake_tasklist.exe");
        s.wait_ms = wait_ms;
        // Counts the wait and then really sleeps, since a server needs the time to end before the
        // probe looks. The callback holds this fixture's address, so the settings must not outlive
        // the test.
        s.sleep = [this](uint32_t ms) {
            ++sleeps_;
            Sleep(ms);
        };
        return s;
    }
    size_t probes() {
        const auto text = platform::read_file(log_);
        // The probe creates the log on its first run, so an unreadable log counts as no probes.
        return text ? static_cast<size_t>(std::count(text->begin(), text->end(), '\n')) : 0;
    }

    test_support::TempFolder temp_{L"shutdown", /*ascii=*/true};
    std::wstring log_;
    int sleeps_ = 0;
};

UniqueHandle start(const std::wstring& program, const std::wstring& arguments = L"") {
    // The quotes keep a program path with spaces in one piece. CreateProcessW may write into the
    // command line, so it gets a buffer of its own.
    std::wstring command_line = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &info)) {
        // An ASSERT cannot be used in a function that returns a value; the failure is recorded
        // here and the caller stops on the empty handle.
        ADD_FAILURE() << "cannot start program, error " << GetLastError();
        return UniqueHandle();
    }
    CloseHandle(info.hThread);
    return UniqueHandle(info.hProcess);
}

TEST_F(Shutdown, NoServerAnswersAtOnceWithoutProbe) {
    EXPECT_EQ(try_shutdown_app(settings(unique_pipe_name(), 10)), kNotRunning);
    EXPECT_EQ(sleeps_, 0);
    EXPECT_EQ(probes(), 0u);
}

TEST_F(Shutdown, SampleApplicationExitsAfterOneProbe) {
    const std::wstring real_pipe = test_support::kAppPipe;
    UniqueHandle velmar = start(test_support::sibling_program(L"velmar.exe"));
    ASSERT_TRUE(velmar);
    // Without this wait the request could come before the pipe exists and be answered with
    // kNotRunning.
    ASSERT_TRUE(test_support::wait_for_pipe(real_pipe.c_str()));
    EXPECT_EQ(try_shutdown_app(settings(real_pipe, 1500)), kClosed);
    EXPECT_EQ(sleeps_, 1);
    EXPECT_EQ(probes(), 1u);
    ASSERT_EQ(WaitForSingleObject(velmar.get(), 5000), WAIT_OBJECT_0);
    // Starts as a failure, so a GetExitCodeProcess call that fails cannot pass for a clean exit.
    DWORD code = 1;
    GetExitCodeProcess(velmar.get(), &code);
    EXPECT_EQ(code, 0u);
}

TEST_F(Shutdown, ServerThatStaysGetsEveryProbe) {
    // A copy named velmar.exe, so the probe finds it by image name.
    const std::wstring copy = temp_.path() + L"\\velmar.exe";
    ASSERT_TRUE(CopyFileW(test_support::sibling_program(L"pipe_server_stays.exe").c_str(),
                          copy.c_str(), FALSE));
    const std::wstring pipe = unique_pipe_name();
    UniqueHandle server = start(copy, pipe);
    ASSERT_TRUE(server);
    DWORD server_exit = 0;
    ASSERT_TRUE(test_support::wait_for_pipe(pipe.c_str()))
        << "the server " << (GetExitCodeProcess(server.get(), &server_exit) &&
                                     server_exit == STILL_ACTIVE
                                 ? std::string("still runs")
                                 : "ended with " + std::to_string(server_exit));
    EXPECT_EQ(try_shutdown_app(settings(pipe, 20)), kMayStillRun);
    // settings() leaves the number of probes at its default: 15 rounds of one 20 ms wait and one
    // probe, so at least 300 ms in all.
    EXPECT_EQ(sleeps_, 15);
    EXPECT_EQ(probes(), 15u);
    TerminateProcess(server.get(), 0);
    // Ending a process is not immediate, and its program file in the temporary folder cannot be
    // deleted while it runs.
    WaitForSingleObject(server.get(), 5000);
}

// An in-process server with a single instance that records what it reads.
// It listens (overlapped connect) before serve_one returns, so no client can
// come and go unseen.
struct PipeServer {
    // With a single instance, one connected client keeps all others out, which the busy-pipe test
    // relies on. The event stays set until it is reset, and serves the connect first and then each
    // read, one at a time.
    explicit PipeServer(const std::wstring& name)
        : pipe(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                PIPE_TYPE_BYTE | PIPE_WAIT, 1, 512, 512, 0, nullptr)),
          event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    void serve_one() {
        OVERLAPPED connect{};
        connect.hEvent = event.get();
        const bool connected = ConnectNamedPipe(pipe.get(), &connect) != 0;
        const DWORD error = GetLastError();
        // A pending connect is the usual result; ERROR_PIPE_CONNECTED means a client came between
        // creating the pipe and this call.
        ASSERT_TRUE(connected || error == ERROR_IO_PENDING || error == ERROR_PIPE_CONNECTED);
        reader = std::thread([this, connect]() mutable {
            DWORD ignored = 0;
            GetOverlappedResult(pipe.get(), &connect, &ignored, TRUE);
            for (;;) {
                char buffer[64];
                OVERLAPPED read{};
                read.hEvent = event.get();
                ResetEvent(event.get());
                DWORD got = 0;
                // ERROR_IO_PENDING only says the read has begun, and its result is collected
                // below. Another error, such as a pipe the client has closed, ends the loop.
                if (!ReadFile(pipe.get(), buffer, sizeof buffer, nullptr, &read) &&
                    GetLastError() != ERROR_IO_PENDING) {
                    break;
                }
                if (!GetOverlappedResult(pipe.get(), &read, &got, TRUE) || got == 0) break;
                // A byte pipe keeps no message borders, so the request may arrive in pieces and is
                // joined here.
                received.append(buffer, got);
            }
        });
    }
    ~PipeServer() {
        // The thread uses the members, so it must end before they go. It ends only once a client
        // has connected and closed its end, so a test that calls serve_one must see to that.
        if (reader.joinable()) reader.join();
    }
    UniqueHandle pipe;
    UniqueHandle event;
    std::thread reader;
    std::string received;
};

TEST_F(Shutdown, UnstartableProbeCountsAsGoneAfterOneWait) {
    const std::wstring name = unique_pipe_name();
    PipeServer server(name);
    ASSERT_TRUE(server.pipe);
    server.serve_one();
    ShutdownSettings s = settings(name, 10);
    s.probe_program = L"C:\\no\\such\\tasklist.exe";
    EXPECT_EQ(try_shutdown_app(s), kClosed);
    EXPECT_EQ(sleeps_, 1);
    // The reader thread fills received, so the text may be read only after this join.
    server.reader.join();
    EXPECT_EQ(server.received, "shutdown");
}

TEST_F(Shutdown, BusyPipeCountsAsNotRunning) {
    const std::wstring name = unique_pipe_name();
    PipeServer server(name);
    ASSERT_TRUE(server.pipe);
    server.serve_one();
    // Take the only instance ourselves.
    UniqueHandle other(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    // Retries for up to 100 times 20 ms, about 2 s, in case the instance cannot be opened at once.
    for (int i = 0; i < 100 && !other; ++i) {
        Sleep(20);
        other.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    }
    ASSERT_TRUE(other);
    // The server exists but its only instance is taken, so the request cannot be delivered; that
    // gives the same reply as no server, with no wait and no probe.
    EXPECT_EQ(try_shutdown_app(settings(name, 10)), kNotRunning);
    EXPECT_EQ(sleeps_, 0);
    EXPECT_EQ(probes(), 0u);
    // Closing our end ends the reader's loop, which lets the server's destructor join its thread.
    other.reset();
}

}  // namespace
}  // namespace quenlet::control
