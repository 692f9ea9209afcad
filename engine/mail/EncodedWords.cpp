#include "mail/EncodedWords.h"

#include "common/Text.h"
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
    TclEncoder encoder;
    encoder.CharsPerLine = charsPerLine;
    const std::string translated = TclCharSetTranslator::TranslateTo(charSet, text);
    std::string encoded = encoder.EncodeString(translated, need);
    char letter = 'B';
    if (need == cmMIMEQuotedPrintable) {
        letter = 'Q';
        // In an encoded word "?" could end the word early and "_" reads as a
        // blank, so both are escaped; blanks become "_".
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
        encoded = std::move(q);
    }
    Lines lines;
    AddTextStr(lines, encoded);
    std::string result;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += "\r\n";
        result += "=?" + std::string(charSet) + "?" + letter + "?" + lines[i] + "?=";
    }
    return result;
}

}  // namespace brimwell
