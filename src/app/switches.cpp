#include "app/switches.h"

#include "platform/path.h"
#include "platform/path_check.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace quenlet::app {
namespace {

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

bool same_switch(std::u16string_view token, std::u16string_view name) {
    return text::equals_ignoring_ascii_case(token, name);
}

// The program name ends at the closing quote when it starts with one, else
// at the first blank, as CommandLineToArgvW reads the first argument.
std::u16string_view after_program_name(std::u16string_view line) {
    if (!line.empty() && line.front() == u'"') {
        const size_t close = line.find(u'"', 1);
        return close == line.npos ? std::u16string_view() : line.substr(close + 1);
    }
    size_t end = 0;
    while (end < line.size() && !is_blank(line[end])) ++end;
    return line.substr(end);
}

std::u16string_view trim(std::u16string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// `text` starts with the switch `name` ("/D=", "/LOG="), in any letter case.
bool starts_with_switch(std::u16string_view text, std::u16string_view name) {
    return text.size() >= name.size() && same_switch(text.substr(0, name.size()), name);
}

// The first blank directly before a slash: a switch after a path, or a path
// that Win32 would read as a folder whose name ends in a blank.
size_t blank_then_slash(std::u16string_view text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (is_blank(text[i]) && text[i + 1] == u'/') return i;
    return text.npos;
}

}  // namespace

std::expected<Switches, std::string> parse_switches(std::u16string_view command_line) {
    std::u16string_view rest = after_program_name(command_line);
    Switches result;
    bool silent = false, help = false, no_shortcut = false, folder_given = false;
    bool log_given = false;
    for (;;) {
        while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) break;
        if (starts_with_switch(rest, u"/D=")) {
            // Everything after "/D=" is the folder, spaces included.
            const std::u16string_view folder = trim(rest.substr(3));
            if (folder.empty()) return std::unexpected("/D= needs a folder");
            if (folder.find(u'"') != folder.npos)
                return std::unexpected("/D= takes the folder without quotes");
            if (const size_t slash = blank_then_slash(folder);
                slash != folder.npos && starts_with_switch(folder.substr(slash + 1), u"/LOG="))
                return std::unexpected("/LOG= goes before /D=");
            result.folder = text::utf16_to_utf8<char16_t>(folder);
            // A relative folder would name another place from every current
            // folder a package manager starts the installer in.
            if (!platform::is_fully_qualified(result.folder))
                return std::unexpected(
                    "/D= needs an absolute folder (C:\\... or \\\\server\\share\\...)");
            folder_given = true;
            break;
        }
        if (starts_with_switch(rest, u"/LOG=")) {
            // The file runs up to /D= or to the end of the line, spaces
            // included; any other switch after it would become part of it.
            std::u16string_view file = rest.substr(5);
            const size_t end = blank_then_slash(file);
            if (end != file.npos && !starts_with_switch(trim(file.substr(end)), u"/D="))
                return std::unexpected("/LOG= comes after the other switches, only /D= follows it");
            rest = end == file.npos ? std::u16string_view() : file.substr(end);
            file = trim(file.substr(0, end));
            if (file.empty()) return std::unexpected("/LOG= needs a file");
            if (file.find(u'"') != file.npos)
                return std::unexpected("/LOG= takes the file without quotes");
            result.log_path = text::utf16_to_utf8<char16_t>(file);
            if (auto checked = platform::check_path(result.log_path); !checked)
                return std::unexpected("/LOG=: " + checked.error());
            log_given = true;
            continue;
        }
        size_t end = 0;
        while (end < rest.size() && !is_blank(rest[end])) ++end;
        const std::u16string_view token = rest.substr(0, end);
        rest.remove_prefix(end);
        if (same_switch(token, u"/S")) {
            silent = true;
        } else if (same_switch(token, u"/NS")) {
            no_shortcut = true;
        } else if (same_switch(token, u"/?")) {
            help = true;
        } else {
            return std::unexpected("unknown switch: " + text::utf16_to_utf8<char16_t>(token));
        }
    }
    if (help) {
        result.mode = StartMode::usage;
        return result;
    }
    if (!silent && (no_shortcut || folder_given || log_given))
        return std::unexpected(std::string(no_shortcut ? "/NS"
                                           : log_given ? "/LOG="
                                                       : "/D=") +
                               " only goes with /S");
    result.mode = silent ? StartMode::silent : StartMode::window;
    result.desktop_shortcut = !no_shortcut;
    return result;
}

std::string usage_text() {
    return "Usage: quenlet.exe [/S [/NS] [/LOG=FILE] [/D=FOLDER]] | /?\n"
           "  (no switch)  open the installer window\n"
           "  /S           install without a window\n"
           "  /NS          no desktop shortcut (with /S)\n"
           "  /LOG=FILE    append this run's log to FILE, UTF-8 (with /S). After the\n"
           "               other switches, before /D=; unquoted, spaces allowed\n"
           "  /D=FOLDER    the parent folder, absolute; Lumora goes into FOLDER\\lumora.\n"
           "               Last on the line and unquoted, spaces allowed. Default: the\n"
           "               folder of the last installation, else the local\n"
           "               application-data folder\n"
           "  /?           show this text\n"
           "Exit codes, nothing changed: 40 bad command line, 41 the application did not\n"
           "  exit, 42 the installation failed, 45 another installer is running, 46 a file\n"
           "  stayed in use, 47 the disk is full.\n"
           "Installed: 0 completely; 43 but not the desktop shortcut, 44 but the folder\n"
           "  was not recorded, 48 but the uninstall entry was not updated, 49 but not the\n"
           "  Start Menu shortcut, 50 but the earlier installation elsewhere stayed in part\n";
}

}  // namespace quenlet::app
