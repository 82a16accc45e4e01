// The command line: which start each line asks for, and which it refuses.
#include "app/switches.h"

#include <gtest/gtest.h>

namespace quenlet::app {
namespace {

struct Accepted {
    const char16_t* line;
    StartMode mode;
    bool shortcut;
    const char* folder;
    const char* log = "";
};

TEST(Switches, ReadsEachAcceptedLine) {
    const Accepted cases[] = {
        // No switch at all: the window, whatever the program name looks like.
        {u"quenlet.exe", StartMode::window, true, ""},
        {u"\"C:\\Program Files\\q u\\quenlet.exe\"", StartMode::window, true, ""},
        {u"\"C:\\dl\\quenlet.exe\"   \t ", StartMode::window, true, ""},
        {u"quenlet.exe /S", StartMode::silent, true, ""},
        {u"quenlet.exe /s /ns", StartMode::silent, false, ""},
        {u"quenlet.exe /Ns /S /S", StartMode::silent, false, ""},
        // The folder runs to the end of the line, spaces and all; only the
        // blanks around it go.
        {u"quenlet.exe /S /D=C:\\x", StartMode::silent, true, "C:\\x"},
        {u"quenlet.exe /S /d=C:\\Program Files\\My Apps  ", StartMode::silent, true,
         "C:\\Program Files\\My Apps"},
        {u"quenlet.exe /NS /S /D=D:\\应用 /S", StartMode::silent, false, "D:\\应用 /S"},
        {u"\"q.exe\"/S", StartMode::silent, true, ""},
        {u"quenlet.exe /?", StartMode::usage, true, ""},
        {u"quenlet.exe /S /?", StartMode::usage, true, ""},
        {u"quenlet.exe /? /NS", StartMode::usage, true, ""},
        // The log file runs up to /D= or the end of the line, spaces and all.
        {u"quenlet.exe /S /LOG=C:\\logs\\q.log", StartMode::silent, true, "", "C:\\logs\\q.log"},
        {u"quenlet.exe /s /ns /log=C:\\Users\\Jo Li\\Temp\\q.log  /D=D:\\Apps x", StartMode::silent,
         false, "D:\\Apps x", "C:\\Users\\Jo Li\\Temp\\q.log"},
        {u"quenlet.exe /S /LOG=q.log", StartMode::silent, true, "", "q.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::u16string(c.line).size());
        auto parsed = parse_switches(c.line);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->mode, c.mode);
        if (c.mode == StartMode::usage) continue;
        EXPECT_EQ(parsed->desktop_shortcut, c.shortcut);
        EXPECT_EQ(parsed->folder, c.folder);
        EXPECT_EQ(parsed->log_path, c.log);
    }
}

TEST(Switches, RefusesWhatItDoesNotKnow) {
    constexpr const char* kRelative =
        "/D= needs an absolute folder (C:\\... or \\\\server\\share\\...)";
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"quenlet.exe /X", "unknown switch: /X"},
        {u"quenlet.exe /S /silent", "unknown switch: /silent"},
        {u"quenlet.exe -S", "unknown switch: -S"},
        {u"quenlet.exe /S/NS", "unknown switch: /S/NS"},
        {u"quenlet.exe \"/S\"", "unknown switch: \"/S\""},
        {u"quenlet.exe /S C:\\x", "unknown switch: C:\\x"},
        {u"quenlet.exe /S /D", "unknown switch: /D"},
        {u"quenlet.exe /S /DIR=C:\\x", "unknown switch: /DIR=C:\\x"},
        {u"quenlet.exe /? /bogus", "unknown switch: /bogus"},
        {u"quenlet.exe /S /D=", "/D= needs a folder"},
        {u"quenlet.exe /S /D=   ", "/D= needs a folder"},
        // Quoted, the quotes would become part of the folder's name.
        {u"quenlet.exe /S /D=\"C:\\My Apps\"", "/D= takes the folder without quotes"},
        // Relative, the folder would be another one from each current folder.
        {u"quenlet.exe /S /D=apps", kRelative},
        {u"quenlet.exe /S /D=..\\apps", kRelative},
        {u"quenlet.exe /S /D=C:apps", kRelative},
        {u"quenlet.exe /S /D=\\apps", kRelative},
        // Without /S there is no silent run for them to steer.
        {u"quenlet.exe /NS", "/NS only goes with /S"},
        {u"quenlet.exe /D=C:\\x", "/D= only goes with /S"},
        {u"quenlet.exe /LOG=C:\\x.log", "/LOG= only goes with /S"},
        {u"quenlet.exe /S /LOG=", "/LOG= needs a file"},
        {u"quenlet.exe /S /LOG=  /D=C:\\x", "/LOG= needs a file"},
        {u"quenlet.exe /S /LOG=\"C:\\x y.log\"", "/LOG= takes the file without quotes"},
        // Any switch but /D= after it would be read as part of the file's name.
        {u"quenlet.exe /S /LOG=C:\\x.log /NS",
         "/LOG= comes after the other switches, only /D= follows it"},
        {u"quenlet.exe /S /D=C:\\x /LOG=C:\\x.log", "/LOG= goes before /D="},
        // A name Win32 reads as something else: a device, a pipe, a cut-off name.
        {u"quenlet.exe /S /LOG=CON", "/LOG=: path component \"CON\" names a reserved device"},
        {u"quenlet.exe /S /LOG=\\\\.\\pipe\\x",
         "/LOG=: path \"\\\\.\\pipe\\x\" is a device path, not a file path"},
        {u"quenlet.exe /S /LOG=C:\\logs.\\q.log",
         "/LOG=: path component \"logs.\" ends in a dot or a space"},
    };
    for (const auto& [line, error] : cases) {
        auto parsed = parse_switches(line);
        ASSERT_FALSE(parsed) << error;
        EXPECT_EQ(parsed.error(), error);
    }
}

TEST(Switches, UsageNamesEverySwitchAndCode) {
    const std::string usage = usage_text();
    for (const char* part : {"/S", "/NS", "/LOG=FILE", "/D=FOLDER", "/?", " 40 ", " 41 ", " 42 ",
                             " 43 ", " 44 ", " 45 ", " 46 ", " 47 ", " 48 ", " 49 ", " 50 "})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace quenlet::app
