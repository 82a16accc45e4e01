/*
 * Builds an error's text by picking the kind's format from the QUENLET_READER_ERRORS list and
 * copying it with each "{}" swapped for the next detail.
 */
#include "codec/reader_error.h"

namespace quenlet::codec {

std::string error_text(ReaderError kind, std::string_view first, std::string_view second) {
    std::string_view format;
    switch (kind) {
#define QUENLET_READER_ERROR_TEXT(name, text) \
    case ReaderError::name:                   \
        format = text;                        \
        break;
        QUENLET_READER_ERRORS(QUENLET_READER_ERROR_TEXT)
#undef QUENLET_READER_ERROR_TEXT
    }
    std::string out;
    out.reserve(format.size() + first.size() + second.size());
    const std::string_view details[] = {first, second};
    std::size_t used = 0;
    for (std::size_t at = 0;;) {
        // The search runs over the format, not the output, so a "{}" inside a detail stays as it
        // is.
        const std::size_t mark = format.find("{}", at);
        if (mark == std::string_view::npos) {
            out += format.substr(at);
            return out;
        }
        out += format.substr(at, mark - at);
        // A detail left empty makes its mark vanish, as would any mark after the second.
        if (used < 2) out += details[used++];
        at = mark + 2;
    }
}

}  // namespace quenlet::codec
