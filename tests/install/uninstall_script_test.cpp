/*
 * Compares the generated uninstall batch script with an expected copy put together line by line,
 * and checks which cmd variable, if one, an install folder's text would name. kLines holds the
 * fixed lines. expected_script replaces the entry that depends on the folder, and crlf_lines joins
 * the result into the bytes the generator should return. The redirected desktop test lists the
 * lines itself, because its script has one more in the middle.
 */
#include <gtest/gtest.h>

#include "install/uninstall_script.h"

namespace quenlet::install {
namespace {

// The script as it must reach the disk, line by line; the line that sets
// TARGET_DIR (the thirteenth) depends on the folder.
constexpr std::string_view kLines[] = {
    R"(@echo off)",
    R"(setlocal)",
    R"(for /f "tokens=2 delims=:." %%c in ('chcp') do set "QUENLET_CODE_PAGE=%%c")",
    R"(chcp 65001 >nul 2>&1)",
    R"(powershell -NoProfile -Command "$pipe='\\.\pipe\velmar_shutdown_signal'; try { $fs=[System.IO.File]::Open($pipe,[System.IO.FileMode]::Open,[System.IO.FileAccess]::ReadWrite); $bytes=[System.Text.Encoding]::UTF8.GetBytes('shutdown'); $fs.Write($bytes,0,$bytes.Length); $fs.Flush(); $fs.Close() } catch {}" >nul 2>&1)",
    R"(timeout /t 2 /nobreak >nul)",
    R"(taskkill /IM velmar.exe /F >nul 2>&1)",
    R"(del /f /q "%USERPROFILE%\Desktop\Lumora.lnk" >nul 2>&1)",
    R"(del /f /q "%PUBLIC%\Desktop\Lumora.lnk" >nul 2>&1)",
    R"(del /f /q "%APPDATA%\Microsoft\Windows\Start Menu\Programs\Lumora.lnk" >nul 2>&1)",
    R"(del /f /q "%ProgramData%\Microsoft\Windows\Start Menu\Programs\Lumora.lnk" >nul 2>&1)",
    R"(reg delete "HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumora" /f >nul 2>&1)",
    {},  // set "TARGET_DIR=..."
    R"(cd /d "%SystemRoot%")",
    R"(powershell -NoProfile -Command "$target=$env:TARGET_DIR; for($i=0;$i -lt 30;$i++){ try { Remove-Item -LiteralPath $target -Recurse -Force -ErrorAction Stop; break } catch { Start-Sleep -Milliseconds 500 } }" & chcp %QUENLET_CODE_PAGE% >nul 2>&1 & exit /b 0)",
    R"(exit /b 0)",
};

// Puts CR LF after the last line too, so the expected text ends in a line break and not in the
// bare last command.
std::string crlf_lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (const std::string_view line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// line13 counts from one, so it stands in for k[12], the empty placeholder in kLines; that entry
// is left out here on purpose.
std::string expected_script(std::string_view line13) {
    const auto* k = kLines;
    return crlf_lines({k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11],
                       line13, k[13], k[14], k[15]});
}

TEST(UninstallScript, SixteenLinesWithTheInstallFolderInQuotedSet) {
    struct Case {
        std::string folder;
        // Named by its index from zero: the same line that expected_script calls line13.
        std::string line12;
    };
    // A batch file reads "%%" as one literal percent sign, so each one in the folder is doubled:
    // "100% sure\%PATH%" becomes "100%% sure\%%PATH%%". The characters & and ^ stay as they are,
    // since cmd takes them literally inside the quotes.
    const Case cases[] = {
        {R"(D:\Apps\lumora)", R"(set "TARGET_DIR=D:\Apps\lumora")"},
        {R"(C:\My Apps\lumora)", R"(set "TARGET_DIR=C:\My Apps\lumora")"},
        {R"(C:\100% sure\%PATH%\lumora)", R"(set "TARGET_DIR=C:\100%% sure\%%PATH%%\lumora")"},
        // Non-ASCII text passes through as its UTF-8 bytes.
        {"C:\\\xE7\x94\xA8\xE6\x88\xB7\\lumora",
         "set \"TARGET_DIR=C:\\\xE7\x94\xA8\xE6\x88\xB7\\lumora\""},
        {R"(C:\a&b^c!d\lumora)", R"(set "TARGET_DIR=C:\a&b^c!d\lumora")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uninstall_script_text(c.folder), expected_script(c.line12)) << c.folder;
    }
}

// The second desktop ends in a backslash and must not gain another before Lumora.lnk; its percent
// sign is doubled as in the install folder. With the extra line the script has seventeen lines.
TEST(UninstallScript, RedirectedDesktopGetsItsOwnDeleteLine) {
    const struct {
        const char* desktop;
        const char* line;
    } cases[] = {
        {R"(E:\Sync\Desk top)", R"(del /f /q "E:\Sync\Desk top\Lumora.lnk" >nul 2>&1)"},
        {R"(\\server\100%\)", R"(del /f /q "\\server\100%%\Lumora.lnk" >nul 2>&1)"},
    };
    // The redirected desktop's line comes right after the public desktop's.
    const auto* k = kLines;
    for (const auto& c : cases) {
        EXPECT_EQ(
            uninstall_script_text(R"(D:\Apps\lumora)", c.desktop),
            crlf_lines({k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], c.line, k[9], k[10],
                        k[11], R"(set "TARGET_DIR=D:\Apps\lumora")", k[13], k[14], k[15]}))
            << c.desktop;
    }
}

TEST(UninstallScript, NoByteOrderMarkAndEveryLineEndsInCrLf) {
    const std::string text = uninstall_script_text(R"(D:\Apps\lumora)");
    // Without this, a text shorter than three bytes would pass the next check without proving
    // anything.
    ASSERT_GE(text.size(), 3u);
    // cmd.exe would read a byte order mark as part of the first command, and "@echo off" would
    // fail.
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(text.ends_with("exit /b 0\r\n"));
    size_t lines = 0;
    // Looks both ways, so a lone LF and a lone CR each fail. The two ASSERTs keep i - 1 and i + 1
    // inside the text.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++lines;
            ASSERT_GT(i, 0u);
            EXPECT_EQ(text[i - 1], '\r');
        } else if (text[i] == '\r') {
            ASSERT_LT(i + 1, text.size());
            EXPECT_EQ(text[i + 1], '\n');
        }
    }
    // One LF for each entry of kLines; with no desktop passed, no extra delete line may appear.
    EXPECT_EQ(lines, 16u);
}

// cmd.exe replaces %NAME% on the uninstall command line, quotes or not; a
// lone percent sign, "%%" and a pair split by a separator are not a name.
TEST(UninstallScript, CmdVariableInTheInstallFolder) {
    // The second text is the first variable found, percent signs included, or empty for none. In
    // "100% and 5%" the first sign opens and the second closes, so "% and 5%" counts although it
    // has spaces. In "a%%b%" the empty pair is passed over and its second sign opens "%b%".
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\cu\a%OS%b\lumora)", "%OS%"},
        {R"(C:\x\%PATH%\lumora)", "%PATH%"},
        {R"(C:\x\%ProgramFiles(x86)%\lumora)", "%ProgramFiles(x86)%"},
        {R"(C:\x\100% and 5%\lumora)", "% and 5%"},
        {R"(C:\x\a%%b%\lumora)", "%b%"},
        {R"(C:\a%b\lumora)", ""},
        {R"(C:\100%\lumora)", ""},
        {R"(C:\100% x\y %z\lumora)", ""},
        {R"(C:\a%%b\lumora)", ""},
        {R"(C:\R&D\x^y\bang!x!\(paren)\it's\lumora)", ""},
        {"C:/a%b/c%d/lumora", ""},
    };
    for (const auto& [folder, name] : cases) EXPECT_EQ(cmd_variable_in(folder), name) << folder;
}

}  // namespace
}  // namespace quenlet::install
