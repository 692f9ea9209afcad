/*
 * Maps text byte by byte between a fixed set of named mail charsets and a local 8-bit code page.
 * Each table starts as the identity map and is changed by a list of moves, pairs of charset byte
 * and local byte: `from` applies them forward and `to` applies them backward, so a byte absent
 * from the moves passes unchanged both ways. The tables are built on the first lookup and then
 * shared; TclCharSetTranslator finds one by case-insensitive name, and an unknown name leaves the
 * text as given.
 */
#include "mail/CharSets.h"

#include "common/Text.h"

#include <array>
#include <cstdint>
#include <utility>

namespace brimwell {
namespace {

using Map = std::array<std::uint8_t, 256>;
using Moves = std::vector<std::pair<std::uint8_t, std::uint8_t>>;  // charset byte, local byte

// Windows-1251 positions of the Cyrillic letters.
constexpr std::uint8_t kWinCapitalA = 0xC0;  // А to Я at C0..DF, а to я at E0..FF
constexpr std::uint8_t kWinCapitalYo = 0xA8, kWinSmallYo = 0xB8;

// KOI8-R letters in alphabet order: the byte of а, б, в, ... я (small); the
// capital of each is 0x20 higher.
constexpr std::uint8_t kKoi8Small[32] = {
    0xC1, 0xC2, 0xD7, 0xC7, 0xC4, 0xC5, 0xD6, 0xDA, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD2, 0xD3, 0xD4, 0xD5, 0xC6, 0xC8, 0xC3, 0xDE, 0xDB, 0xDD, 0xDF, 0xD9, 0xD8, 0xDC, 0xC0, 0xD1,
};

// Gives 66 moves: for each index i, kKoi8Small[i] goes to kWinCapitalA + 32 + i and kKoi8Small[i]
// + 0x20 goes to kWinCapitalA + i, plus the two Yo pairs.
Moves koi8r()
{
    Moves m;
    for (int i = 0; i < 32; ++i) {
        m.push_back({kKoi8Small[i], static_cast<std::uint8_t>(kWinCapitalA + 32 + i)});
        m.push_back({static_cast<std::uint8_t>(kKoi8Small[i] + 0x20), static_cast<std::uint8_t>(kWinCapitalA + i)});
    }
    m.push_back({0xB3, kWinCapitalYo});
    m.push_back({0xA3, kWinSmallYo});
    return m;
}

Moves koi8u()
{
    // The eight extra pairs come after the KOI8-R ones, so where a byte repeats, makeTable keeps
    // the later move.
    Moves m = koi8r();
    // Є є І і Ї ї Ґ ґ
    for (auto [koi, win] : Moves{{0xB4, 0xAA}, {0xA4, 0xBA}, {0xB6, 0xB2}, {0xA6, 0xB3},
                                 {0xB7, 0xAF}, {0xA7, 0xBF}, {0xBD, 0xA5}, {0xAD, 0xB4}})
        m.push_back({koi, win});
    return m;
}

// 66 moves in three runs: 32 bytes from 0x80 onto the capitals, then 16 from 0xA0 and 16 from 0xE0
// onto consecutive small letters, plus the Yo pairs.
Moves ibm866()
{
    Moves m;
    for (int i = 0; i < 32; ++i)
        m.push_back({static_cast<std::uint8_t>(0x80 + i), static_cast<std::uint8_t>(kWinCapitalA + i)});
    for (int i = 0; i < 16; ++i)
        m.push_back({static_cast<std::uint8_t>(0xA0 + i), static_cast<std::uint8_t>(kWinCapitalA + 32 + i)});
    for (int i = 0; i < 16; ++i)
        m.push_back({static_cast<std::uint8_t>(0xE0 + i), static_cast<std::uint8_t>(kWinCapitalA + 48 + i)});
    m.push_back({0xF0, kWinCapitalYo});
    m.push_back({0xF1, kWinSmallYo});
    return m;
}

// A single offset: 64 consecutive charset bytes from 0xB0 land on kWinCapitalA onward in order.
Moves iso88595()
{
    Moves m;
    for (int i = 0; i < 64; ++i)
        m.push_back({static_cast<std::uint8_t>(0xB0 + i), static_cast<std::uint8_t>(kWinCapitalA + i)});
    m.push_back({0xA1, kWinCapitalYo});
    m.push_back({0xF1, kWinSmallYo});
    return m;
}

// Only the 32 capitals and three single letters are moved; the rest stay in place through the
// identity start.
Moves macCyrillic()
{
    Moves m;
    for (int i = 0; i < 32; ++i)
        m.push_back({static_cast<std::uint8_t>(0x80 + i), static_cast<std::uint8_t>(kWinCapitalA + i)});
    m.push_back({0xDD, kWinCapitalYo});
    m.push_back({0xDE, kWinSmallYo});
    m.push_back({0xDF, 0xFF});  // я; а to ю already stand at E0..FE
    return m;
}

Moves iso88592()
{
    // Ą Ś Ź ą ś ź move to their Windows-1250 places.
    return {{0xA1, 0xA5}, {0xA6, 0x8C}, {0xAC, 0x8F}, {0xB1, 0xB9}, {0xB6, 0x9C}, {0xBC, 0x9F}};
}

// KOI8 letters re-ordered as Windows-1251 within the same byte range, with
// the no-break space (9A) and Ё's neighbour (A1) exchanged.
Moves koi8win()
{
    // Keeps only moves whose charset byte is at least 0xC0, the 64 letter pairs, then adds the
    // two-way exchange.
    Moves m = koi8r();
    std::erase_if(m, [](const auto& p) { return p.first < 0xC0; });
    m.push_back({0x9A, 0xA1});
    m.push_back({0xA1, 0x9A});
    return m;
}

Moves winkoi8()
{
    Moves m;
    // Each KOI8-R pair is reversed, so this table's `from` direction is the `to` direction of
    // koi8-r.
    for (auto [koi, win] : koi8r())
        m.push_back({win, koi});
    return m;
}

struct Table {
    const char* name;
    const char* codePage;  // what the translated bytes are, for iconv
    Map from;
    Map to;
};

constexpr const char* kLatin = "WINDOWS-1252";
constexpr const char* kCentralEuropean = "WINDOWS-1250";
constexpr const char* kCyrillic = "WINDOWS-1251";

// `to` is filled after all of `from`; when two moves share a charset byte the later one sets
// `from`, and when two share a local byte the later one sets `to`.
Table makeTable(const char* name, const char* codePage, const Moves& moves)
{
    Table t{name, codePage, {}, {}};
    for (int b = 0; b < 256; ++b)
        t.from[b] = t.to[b] = static_cast<std::uint8_t>(b);
    for (auto [charsetByte, localByte] : moves)
        t.from[charsetByte] = localByte;
    for (auto [charsetByte, localByte] : moves)
        t.to[localByte] = charsetByte;
    return t;
}

const std::vector<Table>& tables()
{
    // A function-local static, so the tables are built on the first call and reused by every later
    // lookup.
    static const std::vector<Table> all = {
        makeTable("ISO-8859-1", kLatin, {}),
        makeTable("ISO-8859-2", kCentralEuropean, iso88592()),
        makeTable("Windows-1250", kCentralEuropean, {}),
        makeTable("ibm866", kCyrillic, ibm866()),
        makeTable("ISO-8859-5", kCyrillic, iso88595()),
        makeTable("koi8-r", kCyrillic, koi8r()),
        makeTable("koi8-u", kCyrillic, koi8u()),
        makeTable("KOI8-WIN", kCyrillic, koi8win()),
        makeTable("WIN-KOI8", "KOI8-R", winkoi8()),
        makeTable("Windows-1251", kCyrillic, {}),
        makeTable("x-mac-cyrillic", kCyrillic, macCyrillic()),
        makeTable("Latin1", kLatin, {}),
    };
    return all;
}

// A linear scan comparing lower-cased names; the first table whose name matches is returned.
const Table* find(std::string_view name)
{
    const std::string lower = AnsiLowerCase(name);
    for (const auto& t : tables())
        if (AnsiLowerCase(t.name) == lower)
            return &t;
    return nullptr;
}

std::string translate(std::string_view text, const Map& map)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return out;
}

}  // namespace

std::string TclCharSetTranslator::TranslateFrom(std::string_view charSet, std::string_view text)
{
    const Table* t = find(charSet);
    // An unknown or empty charset name returns an unchanged copy.
    return t ? translate(text, t->from) : std::string(text);
}

std::string TclCharSetTranslator::TranslateTo(std::string_view charSet, std::string_view text)
{
    const Table* t = find(charSet);
    return t ? translate(text, t->to) : std::string(text);
}

void TclCharSetTranslator::TranslateFromInPlace(std::string_view charSet, std::string& text)
{
    // The same mapping as TranslateFrom, but it rewrites the caller's buffer instead of building a
    // copy.
    if (const Table* t = find(charSet))
        for (char& c : text)
            c = static_cast<char>(t->from[static_cast<unsigned char>(c)]);
}

std::string TclCharSetTranslator::TranslatedCodePage(std::string_view charSet)
{
    const Table* t = find(charSet);
    // A charset without a table is returned as its own code page name.
    return t ? t->codePage : std::string(charSet);
}

std::vector<std::string> TclCharSetTranslator::GetSupportedCharSets()
{
    std::vector<std::string> names;
    for (const auto& t : tables())
        names.emplace_back(t.name);
    return names;
}

}  // namespace brimwell
