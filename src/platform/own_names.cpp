/*
 * Builds names that carry their own proof of origin and recognises them again without any stored
 * list. own_name writes the nonce and a hash over base, kind and nonce; is_own_name reads the
 * nonce back out of the name, computes the same hash and compares. Both go through check_of, so a
 * change to the hash or its input order makes names already on disk unrecognisable.
 */
#include "platform/own_names.h"

#include "text/ascii.h"

namespace quenlet::platform {
namespace {

constexpr size_t kMarkDigits = 16;

// FNV-1a over the code units, folded to 32 bits. A name of the user's passes
// by chance once in four billion; nothing here needs to resist a forger.
uint32_t check_of(std::wstring_view base, std::wstring_view kind, uint32_t nonce) {
    uint64_t hash = 0xcbf29ce484222325ull;
    const auto mix = [&hash](uint32_t unit) {
        hash ^= unit;
        hash *= 0x100000001b3ull;
    };
    for (const wchar_t c : std::wstring_view(L"quenlet own name")) mix(static_cast<uint32_t>(c));
    // The zero marks where a part ends; without it base "ab" with kind "c" would feed the same
    // units as "a" with "bc".
    mix(0);
    for (const wchar_t c : base) mix(static_cast<uint32_t>(text::ascii_lower(c)));
    mix(0);
    for (const wchar_t c : kind) mix(static_cast<uint32_t>(c));
    mix(0);
    for (int shift = 0; shift < 32; shift += 8) mix((nonce >> shift) & 0xFF);
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

void append_hex(std::wstring& out, uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4) out += text::hex_digit<wchar_t>(value >> shift);
}

// Lower-case digits only, as append_hex writes them.
bool read_hex(std::wstring_view digits, uint32_t& value) {
    value = 0;
    for (const wchar_t c : digits) {
        const int digit = text::hex_digit_value(c);
        // Turning the value back into a digit and comparing refuses any other spelling of it, such
        // as an upper-case letter.
        if (digit < 0 || text::hex_digit<wchar_t>(static_cast<unsigned>(digit)) != c) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

}  // namespace

std::wstring own_name(std::wstring_view base, std::wstring_view kind, uint32_t nonce) {
    std::wstring name(base);
    name += L'.';
    name += kind;
    name += L'-';
    append_hex(name, nonce);
    append_hex(name, check_of(base, kind, nonce));
    return name;
}

bool is_own_name(std::wstring_view name, std::wstring_view base, std::wstring_view kind) {
    // The exact length is settled first, so the fixed offsets below stay inside `name`. Base "app"
    // and kind "old" need 3 + 1 + 3 + 1 + 16 = 24 units.
    if (name.size() != base.size() + 1 + kind.size() + 1 + kMarkDigits) return false;
    if (!text::equals_ignoring_ascii_case(name.substr(0, base.size()), base)) return false;
    std::wstring_view rest = name.substr(base.size());
    if (rest[0] != L'.' || rest.substr(1, kind.size()) != kind || rest[1 + kind.size()] != L'-')
        return false;
    rest.remove_prefix(2 + kind.size());
    uint32_t nonce = 0, check = 0;
    return read_hex(rest.substr(0, 8), nonce) && read_hex(rest.substr(8), check) &&
           check == check_of(name.substr(0, base.size()), kind, nonce);
}

}  // namespace quenlet::platform
