/*
 * Implements quoted-printable, base64 and uuencode in both directions, and checks whether text
 * needs encoding or fits in 7-bit lines. Encode and Decode dispatch on the method and report
 * progress only at zero and at the full size. The encoders take their line width from CharsPerLine
 * through GetCorrectCharsPerLine and honour SuppressCrlf; the decoders are free functions and hold
 * no state. EncodeString sets stringMode_ for a single call, which makes quoted-printable leave
 * out its soft line breaks. Base64 decoding uses a 256-entry table built at compile time.
 */
#include "mail/Encoder.h"

#include "common/Numbers.h"

#include <array>
#include <cmath>

namespace brimwell {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Maps each byte to its 6-bit base64 value and every byte outside the alphabet to -1, so the
// decoder tests membership and gets the value with one lookup.
constexpr std::array<signed char, 256> makeBase64Values()
{
    std::array<signed char, 256> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 64; ++i)
        values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
    return values;
}
constexpr auto kBase64Values = makeBase64Values();

void appendEscape(std::string& out, unsigned char b)
{
    out += '=';
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
}

// Values are masked to 6 bits and written as 32 plus the value, except that 0 is written as "`"
// rather than a space.
char uuChar(unsigned v)
{
    v &= 63;
    return v == 0 ? '`' : static_cast<char>(v + 32);
}

// Bytes of whatever 6-bit values were collected: whole groups of four give
// three bytes, a remainder of two or three gives one or two.
void flushBase64(std::string& out, const unsigned char* values, std::size_t count)
{
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const unsigned v = (values[i] << 18) | (values[i + 1] << 12) | (values[i + 2] << 6) | values[i + 3];
        out += static_cast<char>(v >> 16);
        out += static_cast<char>(v >> 8);
        out += static_cast<char>(v);
    }
    const std::size_t rest = count - i;
    if (rest >= 2)
        out += static_cast<char>((values[i] << 2) | (values[i + 1] >> 4));
    if (rest == 3)
        out += static_cast<char>((values[i + 1] << 4) | (values[i + 2] >> 2));
}

}  // namespace

// A single pass decides the method. Any control byte other than CR or LF asks for base64 at once.
// Bytes above 126, and lines over 76 characters, ask for quoted-printable. Once bytes above 126
// outnumber half the data, the answer becomes base64: with 10 bytes, half is 5, and the sixth such
// byte switches it.
TclEncodeMethod TclEncoder::GetNeedEncoding(std::string_view data)
{
    TclEncodeMethod result = cmNone;
    std::size_t run = 0, eightBit = 0;
    const std::size_t half = data.size() / 2;
    for (unsigned char b : data) {
        if (b < 32 && b != '\r' && b != '\n')
            return cmMIMEBase64;
        if (b == '\r' || b == '\n') {
            if (run > 76)
                result = cmMIMEQuotedPrintable;
            run = 0;
        } else if (b <= 126) {
            ++run;
        } else {
            result = cmMIMEQuotedPrintable;
            if (++eightBit > half)
                return cmMIMEBase64;
        }
    }
    // The last line has no break after it, so its length is checked here.
    if (run > 76 && result == cmNone)
        result = cmMIMEQuotedPrintable;
    return result;
}

// Every line must end in CR LF and hold at most 998 bytes. A NUL, a byte of 0x80 or above, a bare
// LF, or a CR not followed by LF all fail.
bool FitsSevenBit(std::string_view data)
{
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        if (b == 0 || b >= 0x80)
            return false;
        if (b == '\r') {
            if (i + 1 >= data.size() || data[i + 1] != '\n' || i - lineStart > 998)
                return false;
            // The ++i steps over the LF, so the next line starts just after it.
            lineStart = ++i + 1;
        } else if (b == '\n') {
            return false;  // a LF without its CR
        }
    }
    return data.size() - lineStart <= 998;
}

// Keeps the line width within what each method can use: quoted-printable 4 to 132, uuencode 3 to
// 132, and base64 at least 76 in whole groups of four (82 gives 20.75, rounded to 21 groups, 84).
// Any other method falls back to 76 when the width is below 1.
int TclEncoder::GetCorrectCharsPerLine(TclEncodeMethod method) const
{
    const int n = CharsPerLine;
    switch (method) {
    case cmMIMEQuotedPrintable:
        return std::clamp(n, 4, 132);
    case cmMIMEBase64:
        // Whole groups of four characters; halves round to even (77 to 81 give 80).
        return n < 76 ? 76 : 4 * static_cast<int>(std::nearbyint(n / 4.0 + 0.25));
    case cmUUEncode:
        return std::clamp(n, 3, 132);
    default:
        return n < 1 ? 76 : n;
    }
}

// cmNone and cm8Bit copy the input unchanged. Any method not listed throws EclEncoderError.
std::string TclEncoder::Encode(std::string_view source, TclEncodeMethod method)
{
    if (OnProgress)
        OnProgress(0, source.size());
    std::string out;
    switch (method) {
    case cmNone:
    case cm8Bit: out.assign(source); break;
    case cmMIMEQuotedPrintable: out = encodeQuotedPrintable(source); break;
    case cmMIMEBase64: out = encodeBase64(source); break;
    case cmUUEncode: out = encodeUU(source); break;
    default: throw EclEncoderError(kUnsupportedFormat);
    }
    if (OnProgress)
        OnProgress(source.size(), source.size());
    return out;
}

std::string TclEncoder::EncodeString(std::string_view source, TclEncodeMethod method)
{
    // stringMode_ is reset on both paths, so a failing call cannot leave later Encode calls
    // without their soft breaks.
    stringMode_ = true;
    try {
        std::string out = Encode(source, method);
        stringMode_ = false;
        return out;
    } catch (...) {
        stringMode_ = false;
        throw;
    }
}

std::string TclEncoder::Decode(std::string_view source, TclEncodeMethod method)
{
    if (OnProgress)
        OnProgress(0, source.size());
    std::string out;
    switch (method) {
    case cmNone:
    case cm8Bit: out.assign(source); break;
    case cmMIMEQuotedPrintable: out = DecodeQuotedPrintable(source); break;
    case cmMIMEBase64: out = DecodeBase64(source); break;
    case cmUUEncode: out = DecodeUU(source); break;
    default: throw EclEncoderError(kUnsupportedFormat);
    }
    if (OnProgress)
        OnProgress(source.size(), source.size());
    return out;
}

std::string TclEncoder::encodeBase64(std::string_view in) const
{
    // Bytes per line are three quarters of the width: 76 characters take 57 bytes, which is 19
    // whole triples, so only the last line can carry padding. With SuppressCrlf set, or on empty
    // input, one chunk covers everything. The floor of 1 keeps the division by chunk in the
    // reserve defined.
    const std::size_t chunk = SuppressCrlf || in.empty()
                                  ? std::max<std::size_t>(in.size(), 1)
                                  : static_cast<std::size_t>(GetCorrectCharsPerLine(cmMIMEBase64)) * 3 / 4;
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4 + in.size() / chunk * 2 + 2);
    for (std::size_t start = 0; start < in.size(); start += chunk) {
        if (start > 0)
            out += "\r\n";
        const std::size_t end = std::min(in.size(), start + chunk);
        std::size_t i = start;
        for (; i + 3 <= end; i += 3) {
            const unsigned v = (static_cast<unsigned char>(in[i]) << 16)
                               | (static_cast<unsigned char>(in[i + 1]) << 8)
                               | static_cast<unsigned char>(in[i + 2]);
            out += kBase64Alphabet[v >> 18];
            out += kBase64Alphabet[(v >> 12) & 63];
            out += kBase64Alphabet[(v >> 6) & 63];
            out += kBase64Alphabet[v & 63];
        }
        // A leftover single byte gives two characters and "==", two bytes give three characters
        // and "=".
        if (end - i == 1) {
            const unsigned v = static_cast<unsigned char>(in[i]) << 16;
            out += kBase64Alphabet[v >> 18];
            out += kBase64Alphabet[(v >> 12) & 63];
            out += "==";
        } else if (end - i == 2) {
            const unsigned v = (static_cast<unsigned char>(in[i]) << 16)
                               | (static_cast<unsigned char>(in[i + 1]) << 8);
            out += kBase64Alphabet[v >> 18];
            out += kBase64Alphabet[(v >> 12) & 63];
            out += kBase64Alphabet[(v >> 6) & 63];
            out += '=';
        }
    }
    return out;
}

// The output is sized for the most it can hold and filled through o, then cut to the bytes
// actually written. Whole groups take the fast loop. Everything else goes one character at a time,
// where a character outside the alphabet other than CR, LF or "=" (a space included) throws
// EclEncoderError.
std::string DecodeBase64(std::string_view in)
{
    std::string out(in.size() / 4 * 3 + 3, '\0');
    char* o = out.data();
    auto put = [&](const unsigned char* values, std::size_t count) {
        std::string chunk;
        flushBase64(chunk, values, count);
        for (char c : chunk)
            *o++ = c;
    };
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        // Whole groups of four alphabet characters: the common case.
        while (i + 4 <= n) {
            const int a = kBase64Values[static_cast<unsigned char>(in[i])];
            const int b = kBase64Values[static_cast<unsigned char>(in[i + 1])];
            const int c = kBase64Values[static_cast<unsigned char>(in[i + 2])];
            const int d = kBase64Values[static_cast<unsigned char>(in[i + 3])];
            // Any non-alphabet character in the group ("=", CR or LF included) sends it to the
            // slow path.
            if ((a | b | c | d) < 0)
                break;
            const unsigned v = (static_cast<unsigned>(a) << 18) | (static_cast<unsigned>(b) << 12)
                               | (static_cast<unsigned>(c) << 6) | static_cast<unsigned>(d);
            *o++ = static_cast<char>(v >> 16);
            *o++ = static_cast<char>(v >> 8);
            *o++ = static_cast<char>(v);
            i += 4;
        }
        // Anything else one character at a time, up to the next whole group.
        // A group split across two lines is not joined: values are flushed
        // at every line end.
        unsigned char values[4];
        std::size_t count = 0;
        while (i < n) {
            const char ch = in[i++];
            if (ch == '\r' || ch == '\n' || ch == '=') {
                put(values, count);
                count = 0;
                if (ch == '=') {  // the first "=" ends the data
                    // Anything after the first "=" is ignored, even more base64.
                    out.resize(static_cast<std::size_t>(o - out.data()));
                    return out;
                }
                break;
            }
            const signed char v = kBase64Values[static_cast<unsigned char>(ch)];
            if (v < 0)
                throw EclEncoderError(kWrongSymbols);
            values[count++] = static_cast<unsigned char>(v);
            // A complete group sends the scan back to the fast loop.
            if (count == 4) {
                put(values, count);
                count = 0;
                break;
            }
        }
        // The input ended mid-group, so the two or three values held give one or two bytes. A
        // single value gives none.
        if (i >= n)
            put(values, count);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

// A soft break "=\r\n" is added before any byte once the column has passed width minus 6. At width
// 76 the limit is 70: a 3-character escape starting at column 70 reaches 73, and with the "=" the
// line stays within 76. In string mode the column resets but no break is written.
std::string TclEncoder::encodeQuotedPrintable(std::string_view in) const
{
    const int limit = GetCorrectCharsPerLine(cmMIMEQuotedPrintable) - 6;
    std::string out;
    out.reserve(in.size() + in.size() / 8 + 16);
    int column = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!SuppressCrlf && column > limit) {
            if (!stringMode_)
                out += "=\r\n";
            column = 0;
        }
        const auto b = static_cast<unsigned char>(in[i]);
        if (b == '\r') {
            if (i + 1 < in.size() && in[i + 1] == '\n') {
                // CR LF stays a hard line break and starts a new column count. A CR not followed
                // by LF is escaped instead.
                out += "\r\n";
                column = 0;
                ++i;
            } else if (i + 1 < in.size()) {
                appendEscape(out, b);
                column += 3;
            }  // a CR as the very last byte is dropped
        } else if ((b >= 32 && b <= 60) || (b >= 62 && b <= 126)) {
            out += static_cast<char>(b);
            ++column;
        } else {
            appendEscape(out, b);
            column += 3;
        }
    }
    return out;
}

// Works line by line. Each run of line breaks is written as CR LF per break, a lone CR or LF
// counting as one. A line ending in "=" marks a soft break, which cancels one break of the
// following run.
std::string DecodeQuotedPrintable(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    bool softBreak = false;
    std::size_t pos = 0;
    bool first = true;
    while (pos < in.size() || first) {
        // Count the breaks before the next line: CR LF is one, a lone CR or LF one each.
        int breaks = 0;
        while (pos < in.size() && (in[pos] == '\r' || in[pos] == '\n')) {
            if (in[pos] == '\r' && pos + 1 < in.size() && in[pos + 1] == '\n')
                ++pos;
            ++pos;
            ++breaks;
        }
        first = false;
        // For example, "ab=\r\ncd" gives "abcd", while "ab=\r\n\r\ncd" keeps one break and gives
        // "ab\r\ncd".
        if (softBreak && breaks > 0)
            --breaks;
        for (int k = 0; k < breaks; ++k)
            out += "\r\n";
        softBreak = false;
        const std::size_t end = std::min(in.find_first_of("\r\n", pos), in.size());
        for (std::size_t i = pos; i < end; ++i) {
            const char c = in[i];
            if (c != '=') {
                out += c;
                continue;
            }
            if (i + 1 == end) {  // "=" at the end of the line: a soft break
                softBreak = true;
                break;
            }
            const int high = HexDigitValue(in[i + 1]);
            if (high < 0) {  // not an escape: both characters stand
                out += '=';
                out += in[i + 1];
                ++i;
            } else if (i + 2 < end && HexDigitValue(in[i + 2]) >= 0) {
                out += static_cast<char>(high * 16 + HexDigitValue(in[i + 2]));
                i += 2;
            } else if (i + 2 < end) {  // a digit, then not: the digit is dropped
                out += '=';
                out += in[i + 2];
                i += 2;
            } else {  // a digit at the very end of the line: kept as it is
                out += '=';
                out += in[i + 1];
                ++i;
            }
        }
        pos = end;
    }
    return out;
}

// Each line starts with a character giving its byte count, then four characters per three bytes; a
// final partial triple writes only two or three. At width 60 a line holds 45 bytes. A line holding
// just "`", a count of zero, ends the output, so empty input gives only that line.
std::string TclEncoder::encodeUU(std::string_view in) const
{
    const std::size_t chunk = SuppressCrlf ? std::max<std::size_t>(in.size(), 1)
                                           : static_cast<std::size_t>(GetCorrectCharsPerLine(cmUUEncode)) * 3 / 4;
    std::string out;
    out.reserve(in.size() / 3 * 4 + in.size() / chunk * 3 + 8);
    for (std::size_t start = 0; start < in.size(); start += chunk) {
        const std::size_t end = std::min(in.size(), start + chunk);
        out += uuChar(static_cast<unsigned>(end - start));
        for (std::size_t i = start; i < end; i += 3) {
            const std::size_t n = std::min<std::size_t>(3, end - i);
            unsigned v = static_cast<unsigned char>(in[i]) << 16;
            if (n > 1)
                v |= static_cast<unsigned char>(in[i + 1]) << 8;
            if (n > 2)
                v |= static_cast<unsigned char>(in[i + 2]);
            out += uuChar(v >> 18);
            out += uuChar(v >> 12);
            if (n > 1)
                out += uuChar(v >> 6);
            if (n > 2)
                out += uuChar(v);
        }
        out += "\r\n";
    }
    out += "`\r\n";
    return out;
}

// Skips a first line starting with "begin" and any empty line. Stops at the first line whose count
// is zero. Characters missing at the end of a line count as value 0.
std::string DecodeUU(std::string_view in)
{
    std::string out;
    std::size_t pos = 0;
    bool firstLine = true;
    while (pos < in.size()) {
        std::size_t end = in.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = in.size();
        const std::string_view line = in.substr(pos, end - pos);
        pos = end;
        // Runs of CR and LF are skipped together, so a blank line in mid-input never comes out as
        // an empty line.
        while (pos < in.size() && (in[pos] == '\r' || in[pos] == '\n'))
            ++pos;
        if (firstLine && line.substr(0, 5) == "begin") {
            firstLine = false;
            continue;
        }
        firstLine = false;
        if (line.empty())
            continue;
        // Both a space (32) and "`" (96) give 0 after the mask, and either one ends the data.
        const unsigned n = (static_cast<unsigned char>(line[0]) - 32u) & 63u;
        if (n == 0)
            break;
        auto value = [&](std::size_t k) -> unsigned {
            return k < line.size() ? (static_cast<unsigned char>(line[k]) - 32u) & 63u : 0u;
        };
        // The produced counter stops at the line's count. A count of 4 takes two groups, three
        // bytes from the first and one from the second, so padding bytes never reach the output.
        for (unsigned produced = 0, k = 1; produced < n; k += 4) {
            const unsigned v = (value(k) << 18) | (value(k + 1) << 12) | (value(k + 2) << 6) | value(k + 3);
            for (int shift = 16; shift >= 0 && produced < n; shift -= 8, ++produced)
                out += static_cast<char>(v >> shift);
        }
    }
    return out;
}

}  // namespace brimwell
