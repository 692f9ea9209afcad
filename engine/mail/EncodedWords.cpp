#include "mail/EncodedWords.h"

#include "common/Text.h"
#include "mail/Encoder.h"
#include "mail/CharSets.h"
#include "mail/HeaderLines.h"

#include <algorithm>

namespace brimwell {
namespace {

struct Word {
    std::size_t end;  // one past the closing "?="
    std::string charSet;
    char letter;
    std::string_view encoded;
};

// The encoded word starting at `at` ("=?"), when it is well-formed.
bool parseWord(std::string_view text, std::size_t at, Word& word)
{
    const std::size_t q1 = text.find('?', at + 2);
    if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?')
        return false;
    const std::size_t close = text.find("?=", q1 + 3);
    if (close == std::string_view::npos)
        return false;
    word.charSet = std::string(text.substr(at + 2, q1 - at - 2));
    word.letter = text[q1 + 1];
    word.encoded = text.substr(q1 + 3, close - q1 - 3);
    word.end = close + 2;
    return true;
}

std::string decodeWord(const Word& word)
{
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(word.letter)));
    if (letter == 'B')
        return DecodeBase64(word.encoded);
    if (letter == 'Q') {
        std::string decoded = DecodeQuotedPrintable(word.encoded);
        std::replace(decoded.begin(), decoded.end(), '_', ' ');
        return decoded;
    }
    throw EclMailMessageError(kWrongEncodingMethod);
}

// In an encoded word "?" could end the word early and "_" reads as a blank,
// so both are escaped; blanks become "_".
std::string qWord(std::string encoded)
{
    std::string q;
    q.reserve(encoded.size());
    for (char c : encoded) {
        if (c == ' ')
            q += '_';
        else if (c == '?')
            q += "=3F";
        else if (c == '_')
            q += "=5F";
        else
            q += c;
    }
    return q;
}

std::string word(std::string_view charSet, TclEncodeMethod method, std::string_view encoded)
{
    return "=?" + std::string(charSet) + "?" + (method == cmMIMEQuotedPrintable ? "Q" : "B") + "?"
           + std::string(encoded) + "?=";
}

// One word per output line of the encoder, the words on lines of their own.
std::string encodedWords(std::string_view bytes, std::string_view charSet, TclEncodeMethod method,
                         int charsPerLine)
{
    TclEncoder encoder;
    encoder.CharsPerLine = charsPerLine;
    std::string encoded = encoder.EncodeString(bytes, method);
    if (method == cmMIMEQuotedPrintable)
        encoded = qWord(std::move(encoded));
    Lines lines;
    AddTextStr(lines, encoded);
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += "\r\n";
        result += word(charSet, method, lines[i]);
    }
    return result;
}

// UTF-8 words end only between characters (a reader decodes each word on
// its own), and each stays within the 75 characters a word may have.
std::string utf8Words(std::string_view bytes, TclEncodeMethod method)
{
    constexpr std::size_t kMaxEncoded = 75 - 12;  // "=?utf-8?B?" and "?="
    auto cost = [method](std::string_view character) -> std::size_t {
        if (method != cmMIMEQuotedPrintable)
            return character.size();  // counted in bytes: 3 bytes take 4 characters
        const auto c = static_cast<unsigned char>(character[0]);
        const bool plain = character.size() == 1 && c > 32 && c < 127 && c != '=' && c != '?' && c != '_';
        return plain || c == ' ' ? 1 : 3 * character.size();
    };
    const std::size_t limit = method == cmMIMEQuotedPrintable ? kMaxEncoded : kMaxEncoded / 4 * 3;
    TclEncoder encoder;
    encoder.SuppressCrlf = true;
    std::string result;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = start, weight = 0;
        while (end < bytes.size()) {
            std::size_t next = end + 1;
            while (next < bytes.size() && (static_cast<unsigned char>(bytes[next]) & 0xC0) == 0x80)
                ++next;
            const std::size_t c = cost(bytes.substr(end, next - end));
            if (end > start && weight + c > limit)
                break;
            weight += c;
            end = next;
        }
        std::string encoded = encoder.EncodeString(bytes.substr(start, end - start), method);
        if (method == cmMIMEQuotedPrintable)
            encoded = qWord(std::move(encoded));
        if (!result.empty())
            result += "\r\n";
        result += word("utf-8", method, encoded);
        start = end;
    }
    return result;
}

}  // namespace

std::string DecodeField(std::string_view text, std::string_view charSet)
{
    std::string result;
    bool decodedAny = false;
    bool keepAsUtf8 = false;  // after a utf-8 word, later words are kept as they are too
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = text.find("=?", pos);
        if (at == std::string_view::npos)
            break;
        result.append(text.substr(pos, at - pos));
        Word word;
        if (!parseWord(text, at, word)) {
            pos = at;
            break;  // not well-formed: the rest stays as it is
        }
        std::string decoded;
        try {
            decoded = decodeWord(word);
        } catch (const EclMailMessageError&) {
            result += "=?";  // an unknown letter: "=?" stands, the scan goes on after it
            pos = at + 2;
            continue;
        } catch (const EclEncoderError&) {
            // Base64 that is not base64: the word stays as it was written.
            result.append(text.substr(at, word.end - at));
            pos = word.end;
            continue;
        }
        if (keepAsUtf8 || AnsiLowerCase(word.charSet) == "utf-8") {
            keepAsUtf8 = true;
            result += decoded;
        } else {
            result += TclCharSetTranslator::TranslateFrom(word.charSet, decoded);
        }
        decodedAny = true;
        pos = word.end;
    }
    if (!decodedAny)
        return TclCharSetTranslator::TranslateFrom(charSet, text);
    result.append(text.substr(std::min(pos, text.size())));
    return result;
}

std::string EncodeField(std::string_view text, std::string_view charSet, TclEncodeMethod method,
                        int charsPerLine)
{
    if (text.empty())
        return {};
    if (method == cmUUEncode)
        return TclCharSetTranslator::TranslateTo(charSet, text);
    const TclEncodeMethod need = TclEncoder::GetNeedEncoding(text);
    if (need == cmNone || charSet.empty())
        return std::string(text);
    if (AnsiLowerCase(charSet) != "iso-8859-1")
        return encodedWords(TclCharSetTranslator::TranslateTo(charSet, text), charSet, need, charsPerLine);
    // The default charset takes what ISO-8859-1 cannot hold as UTF-8.
    const CharSetText sent = TextToSend(text);
    if (sent.charSet == "iso-8859-1")
        return encodedWords(sent.bytes, charSet, need, charsPerLine);
    return utf8Words(sent.bytes, TclEncoder::GetNeedEncoding(sent.bytes));
}

}  // namespace brimwell
