// hash_table.cpp - the key collation and the table hash.
#include "core/hash_table.h"

#include <array>
#include <atomic>

#include "text/cp932.h"

namespace {

// Symbols in collation order; the hyphen and the apostrophe lead, as in the user collation's word sort.
constexpr std::string_view kSymbolOrder = "'- !\"#$%&()*,./:;?@[\\]^_`{|}~+<=>";

constexpr int kTrailWeightBase = 0x200;

struct TWeights {
    std::array<uint16_t, 256> Primary{};
    constexpr TWeights()
    {
        uint16_t w = 1;
        for (int c = 0; c < 0x20; ++c)
            Primary[c] = w++;
        Primary[0x7F] = w++;
        for (char c : kSymbolOrder)
            Primary[static_cast<unsigned char>(c)] = w++;
        for (int c = '0'; c <= '9'; ++c)
            Primary[c] = w++;
        for (int c = 'a'; c <= 'z'; ++c) {
            Primary[c] = w;
            Primary[c - 'a' + 'A'] = w;
            ++w;
        }
        for (int c = 0x80; c < 0x100; ++c)
            Primary[c] = w++;
    }
};

constexpr TWeights kWeights;

inline bool IsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline unsigned char FoldAscii(unsigned char c) { return IsUpper(c) ? static_cast<unsigned char>(c + 32) : c; }

} // namespace

int CollateKeys(std::string_view a, std::string_view b, bool ignore_case)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    int case_tie = 0;
    bool trail = false; // both keys agree up to here, so they share the double-byte state
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca != cb) {
            int wa = trail ? kTrailWeightBase + ca : kWeights.Primary[ca];
            int wb = trail ? kTrailWeightBase + cb : kWeights.Primary[cb];
            if (wa != wb)
                return wa < wb ? -1 : 1;
            // Same letter, different case.
            if (case_tie == 0 && !ignore_case)
                case_tie = IsUpper(ca) ? 1 : -1;
        }
        trail = !trail && IsCp932LeadByte(ca);
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return case_tie;
}

uint64_t NextHashLayout()
{
    // Each thread counts on its own, its serial number in the top bits, so no two stamps are ever equal and no
    // table change pays for an atomic operation.
    static std::atomic<uint64_t> serials{0};
    constexpr uint64_t kCountMask = (uint64_t(1) << 40) - 1;
    thread_local uint64_t stamp = 0;
    if (stamp == 0 || (stamp & kCountMask) == kCountMask) // a new thread, or its numbers are used up
        stamp = (serials.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    return ++stamp;
}

uint32_t HashKeyText(std::string_view key, bool ignore_case)
{
    uint32_t h = 0;
    if (!ignore_case) {
        for (char c : key)
            h = ((h << 2) | (h >> 30)) ^ static_cast<unsigned char>(c);
        return h;
    }
    bool trail = false;
    for (char ch : key) {
        unsigned char c = static_cast<unsigned char>(ch);
        unsigned char folded = trail ? c : FoldAscii(c);
        h = ((h << 2) | (h >> 30)) ^ folded;
        trail = !trail && IsCp932LeadByte(c);
    }
    return h;
}
