// Test tool: quenlet-make-link TARGET LINK writes a shortcut with the
// installer's shell-link writer, so outside parsers can read it back.
#include <cstdio>

#include "install/shell_link.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: quenlet-make-link TARGET LINK\n", stderr);
        return 2;
    }
    const auto link = quenlet::install::prepare_shell_link(argv[1]);
    if (!link) {
        std::fprintf(stderr, "%s\n", link.error().c_str());
        return 1;
    }
    if (auto saved = quenlet::install::save_shell_link(*link, argv[2]); !saved) {
        std::fprintf(stderr, "%s\n", saved.error().c_str());
        return 1;
    }
    return 0;
}
