// Text output of a windowed program started from a console or a script: a
// GUI-subsystem process has no console of its own, so its lines go to the
// standard handles it was given (a pipe or a file), else to the console of
// the process that started it, else nowhere.
#pragma once

#include <windows.h>

#include <string_view>

#include "platform/handle.h"

namespace quenlet::app {

class Console {
  public:
    Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // One line (or several, split by LF) each, UTF-8 in; a console gets it as UTF-16, so the text
    // reads right whatever its code page, a pipe or a file gets UTF-8.
    void out(std::string_view line) { write(out_, line); }
    void err(std::string_view line) { write(err_, line); }

  private:
    static void write(HANDLE target, std::string_view text);

    HANDLE out_ = nullptr;
    HANDLE err_ = nullptr;
    platform::UniqueHandle console_;  // the parent's console, when attached
};

}  // namespace quenlet::app
