/*
 * Reads and writes the update information file, which is a component stream: a signature, then one
 * TcvServer object. Each property of the object is a length-prefixed name followed by a tag byte
 * and its value. StreamReader walks the bytes with bounds checks and throws DamagedData with an
 * offset. ReadServerProperty and ReadServerFile pick out the known properties and skip the rest
 * with skipValue, whose depth limit bounds recursion. StreamWriter emits the same layout in a
 * fixed order, so WriteServerInfo's output reads back through ReadServerInfo, and the password is
 * stored XOR-scrambled both ways.
 */
#include "update/ServerInfo.h"

#include "common/BinaryStream.h"
#include "common/Text.h"

#include <array>
#include <cstring>
#include <limits>

namespace brimwell {
namespace {

// The value tags of the component stream.
enum Tag : std::uint8_t {
    // Tag values are positions in this list, counting from vaNull = 0. They are stored in files,
    // so the order must not change.
    vaNull = 0, vaList, vaInt8, vaInt16, vaInt32, vaExtended, vaString, vaIdent, vaFalse, vaTrue,
    vaBinary, vaSet, vaLString, vaNil, vaCollection, vaSingle, vaCurrency, vaDate, vaWString,
    vaInt64, vaUTF8String, vaDouble,
};

// The first four bytes of every stream; ReadServerInfo rejects data that does not start with them.
constexpr std::string_view kSignature = "TPF0";
// Each password byte is XORed with this, both on reading and on writing.
constexpr char kScramble = 0x3C;
// Lists inside lists and components inside components: far deeper than any
// real file, shallow enough that a hostile one cannot exhaust the stack.
constexpr int kMaxDepth = 32;

// The name at position i is written for, and read as, the enumerator with value i, so the order
// must follow the TargetDir enumeration. The same holds for kMethodNames and UpgradeMethod.
constexpr std::array<const char*, 8> kTargetDirNames = {
    "tdApp", "tdProgramFiles", "tdWindows", "tdSystem", "tdCommonAppData", "tdCommonDesktop",
    "tdCommonProgramFiles", "tdTempDir",
};
constexpr std::array<const char*, 3> kMethodNames = {"umSelfUpgrade", "umUseExternalSetup", "umRedirectToURL"};

// Names are matched without regard to case, through AnsiLowerCase.
bool SameName(std::string_view a, std::string_view b)
{
    return AnsiLowerCase(a) == AnsiLowerCase(b);
}

// Standard UTF-8 encoding of one code point in one to four bytes; for example, U+00E9 becomes C3
// A9.
void AppendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16LE to the engine's text; a lone surrogate becomes U+FFFD.
std::string FromUtf16(std::string_view bytes)
{
    std::string utf8;
    // Bytes are taken in pairs, low byte first, and an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        // A high surrogate followed by a low one is combined: D83D and DE00 give 0x10000 + (0x3D
        // << 10) + 0x200 = U+1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            const std::uint32_t low = static_cast<std::uint8_t>(bytes[i + 2]) | static_cast<std::uint8_t>(bytes[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // Anything still in the surrogate range was unpaired and becomes U+FFFD.
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        AppendUtf8(utf8, c);
    }
    // The UTF-8 result goes through StoredText, as vaUTF8String text does.
    return StoredText(utf8);
}

// A cursor over the stream's bytes. Every read goes through need, so running past the end throws
// DamagedData with the number of missing bytes instead of reading outside the data.
class StreamReader {
public:
    explicit StreamReader(std::string_view data) : data_(data) {}

    std::uint8_t byte()
    {
        need(1);
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint8_t peek()
    {
        need(1);
        return static_cast<std::uint8_t>(data_[pos_]);
    }
    std::string_view bytes(std::size_t n)
    {
        need(n);
        const auto out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    // Values are copied in host byte order, and memcpy avoids unaligned access.
    template <typename T> T fixed()
    {
        T value;
        std::memcpy(&value, bytes(sizeof value).data(), sizeof value);
        return value;
    }
    std::size_t length()
    {
        const std::size_t at = pos_;
        // Lengths are stored as signed 32-bit values; a negative one throws with the offset where
        // the length began.
        const auto n = fixed<std::int32_t>();
        if (n < 0)
            throw DamagedData("negative length " + std::to_string(n), at);
        return static_cast<std::size_t>(n);
    }
    // One length byte and then that many bytes, so at most 255.
    std::string shortString() { return std::string(bytes(byte())); }

    std::int64_t integer(std::uint8_t tag)
    {
        switch (tag) {
        case vaInt8: return fixed<std::int8_t>();
        case vaInt16: return fixed<std::int16_t>();
        case vaInt32: return fixed<std::int32_t>();
        case vaInt64: return fixed<std::int64_t>();
        default: throw wrongType("an integer");
        }
    }
    std::string text(std::uint8_t tag)
    {
        switch (tag) {
        case vaString: return shortString();
        case vaLString:
        case vaUTF8String: {
            std::string out(bytes(length()));
            // Only vaUTF8String text goes through StoredText; vaLString bytes are returned
            // unchanged.
            return tag == vaUTF8String ? StoredText(out) : out;
        }
        case vaWString: {
            const std::size_t n = length();
            // A character count above half the remaining bytes is rejected before any bytes are
            // taken, reported at the position just after the count.
            if (n > left() / 2)
                throw DamagedData("text of " + std::to_string(n) + " characters exceeds the data", pos_);
            return FromUtf16(bytes(n * 2));
        }
        default: throw wrongType("a text");
        }
    }
    bool boolean(std::uint8_t tag)
    {
        if (tag != vaTrue && tag != vaFalse)
            throw wrongType("true or false");
        return tag == vaTrue;
    }
    // An identifier is matched case-insensitively against names, and its index becomes the enum
    // value. An unknown name throws with the offset of the name.
    template <typename E, std::size_t N> E ident(std::uint8_t tag, const std::array<const char*, N>& names)
    {
        if (tag != vaIdent)
            throw wrongType("a name");
        const std::size_t at = pos_;
        const std::string name = shortString();
        for (std::size_t i = 0; i < N; ++i)
            if (SameName(name, names[i]))
                return static_cast<E>(i);
        throw DamagedData("unknown value " + name, at);
    }

    void skipValue(std::uint8_t tag, int depth)
    {
        // Depth grows by one per list level or collection item and by two for values inside an
        // item, so deep nesting throws instead of recursing further.
        if (depth > kMaxDepth)
            throw DamagedData("values nested too deeply", pos_);
        switch (tag) {
        case vaNull: case vaFalse: case vaTrue: case vaNil: return;
        case vaList:
            // A list ends at a vaNull tag, which the ++pos_ after the loop consumes.
            while (peek() != vaNull)
                skipValue(byte(), depth + 1);
            ++pos_;
            return;
        case vaInt8: case vaInt16: case vaInt32: case vaInt64: integer(tag); return;
        // Fixed-size values are skipped by their size: 10 bytes for vaExtended, 4 for vaSingle and
        // 8 for the rest.
        case vaExtended: bytes(10); return;
        case vaSingle: bytes(4); return;
        case vaCurrency: case vaDate: case vaDouble: bytes(8); return;
        case vaString: case vaIdent: shortString(); return;
        case vaLString: case vaUTF8String: case vaBinary: bytes(length()); return;
        // Wide text is read through text, so its character count check applies here too.
        case vaWString: text(tag); return;
        case vaSet:
            // A set is a run of short strings ended by a zero length byte.
            for (std::uint8_t n = byte(); n != 0; n = byte())
                bytes(n);
            return;
        case vaCollection:
            while (peek() != vaNull)
                collectionItem(depth + 1, [this, depth](const std::string&, std::uint8_t t) { skipValue(t, depth + 2); });
            ++pos_;
            return;
        // pos_ - 1 points back at the tag byte itself.
        default: throw DamagedData("unknown value type " + std::to_string(tag), pos_ - 1);
        }
    }

    // One item: an optional order number, then its properties as a list.
    template <typename OnProperty> void collectionItem(int depth, OnProperty onProperty)
    {
        if (depth > kMaxDepth)
            throw DamagedData("values nested too deeply", pos_);
        // An order number is recognised only with the 8, 16 or 32-bit tags.
        const std::uint8_t first = peek();
        if (first == vaInt8 || first == vaInt16 || first == vaInt32)
            integer(byte());
        if (byte() != vaList)
            throw DamagedData("collection item without its property list", pos_ - 1);
        properties(onProperty);
    }

    // Properties up to the empty name that ends them.
    template <typename OnProperty> void properties(OnProperty onProperty)
    {
        // An empty name, a single zero byte, ends the properties. Each callback must consume its
        // value's bytes, because the next name is read straight after.
        for (std::string name = shortString(); !name.empty(); name = shortString())
            onProperty(name, byte());
    }

    // A nested component is read as its header, its properties skipped one level deeper, then its
    // own children.
    void skipComponent(int depth)
    {
        if (depth > kMaxDepth)
            throw DamagedData("components nested too deeply", pos_);
        componentHeader();
        properties([this, depth](const std::string&, std::uint8_t t) { skipValue(t, depth + 1); });
        children(depth);
    }
    void children(int depth)
    {
        // Children run until a vaNull byte, which is then consumed.
        while (peek() != vaNull)
            skipComponent(depth + 1);
        ++pos_;
    }
    // The optional filer flags, the class name; the object name is not needed.
    std::string componentHeader()
    {
        const std::uint8_t flags = peek();
        // A first byte with all four high bits set is a flags byte rather than the class name's
        // length. Bit 0x02 means a child position follows as a tagged integer.
        if ((flags & 0xF0) == 0xF0) {
            ++pos_;
            if (flags & 0x02)  // a child position follows
                integer(byte());
        }
        std::string className = shortString();
        // The object name is read and dropped.
        shortString();
        return className;
    }

    std::size_t offset() const { return pos_; }

private:
    std::size_t left() const { return data_.size() - pos_; }
    void need(std::size_t n)
    {
        // Example: need(4) with one byte left throws "the data ends 3 bytes early".
        if (n > left())
            throw DamagedData("the data ends " + std::to_string(n - left()) + " bytes early", pos_);
    }
    DamagedData wrongType(const char* expected) const
    {
        // Called just after the tag byte was read, so pos_ - 1 is the tag's offset.
        return DamagedData(std::string("expected ") + expected, pos_ - 1);
    }

    std::string_view data_;
    std::size_t pos_ = 0;
};

TServerFile ReadServerFile(StreamReader& in, int depth)
{
    TServerFile file;
    // The item's properties are read at depth, and unknown ones are skipped one level deeper.
    in.collectionItem(depth, [&](const std::string& name, std::uint8_t tag) {
        if (SameName(name, "FileName"))
            file.FileName = in.text(tag);
        else if (SameName(name, "FileSize"))
            file.FileSize = in.integer(tag);
        else if (SameName(name, "TargetDir"))
            file.TargetDir = in.ident<TargetDir>(tag, kTargetDirNames);
        else if (SameName(name, "SubDir"))
            file.SubDir = in.text(tag);
        else
            in.skipValue(tag, depth + 1);
    });
    return file;
}

void ReadServerProperty(StreamReader& in, TcvServer& s, const std::string& name, std::uint8_t tag)
{
    // Each text property maps by name to the field it fills, and the first match returns.
    const struct {
        const char* name;
        std::string* value;
    } texts[] = {
        {"Protocol", &s.Protocol}, {"FilePath", &s.FilePath}, {"UserID", &s.UserID},
        {"VersionDate", &s.VersionDate}, {"VersionNumber", &s.VersionNumber}, {"UpgradeMsg", &s.UpgradeMsg},
        {"ExeFile", &s.ExeFile}, {"ExtractParams", &s.ExtractParams},
    };
    for (const auto& t : texts)
        if (SameName(name, t.name)) {
            *t.value = in.text(tag);
            return;
        }
    if (SameName(name, "ServerFiles")) {
        // ServerFiles must be a collection. Its items are read until a vaNull byte, which the
        // in.byte() below consumes.
        if (tag != vaCollection)
            throw DamagedData("ServerFiles is not a collection", in.offset() - 1);
        while (in.peek() != vaNull)
            s.ServerFiles.push_back(ReadServerFile(in, 1));
        in.byte();
    } else if (SameName(name, "Port")) {
        s.Port = in.integer(tag);
    } else if (SameName(name, "Login")) {
        s.Login = in.boolean(tag);
    } else if (SameName(name, "Password")) {
        // The stored password is scrambled, and applying the XOR again gives the plain one.
        s.Password = ScrambleServerPassword(in.text(tag));
    } else if (SameName(name, "UpgradeMethod")) {
        s.UpgradeMethod = in.ident<UpgradeMethod>(tag, kMethodNames);
    } else {
        // Unknown properties are skipped, so streams carrying extra properties still load.
        in.skipValue(tag, 1);
    }
}

// Builds a stream in memory in the same layout the reader expects, and take hands over the bytes.
class StreamWriter {
public:
    void raw(std::string_view bytes) { out_ += bytes; }
    void byte(std::uint8_t b) { out_ += static_cast<char>(b); }
    template <typename T> void fixed(T value)
    {
        char buf[sizeof value];
        std::memcpy(buf, &value, sizeof value);
        out_.append(buf, sizeof value);
    }
    void shortString(std::string_view s)
    {
        // The length is cast to one byte, so callers must pass at most 255 bytes; name cuts
        // property names to that.
        byte(static_cast<std::uint8_t>(s.size()));
        raw(s);
    }
    void name(std::string_view n) { shortString(n.substr(0, 255)); }
    void text(std::string_view n, std::string_view value)
    {
        name(n);
        // Text of up to 255 bytes fits a short string. Longer text uses vaLString with a 32-bit
        // length, and text beyond INT32_MAX throws std::length_error.
        if (value.size() <= 255) {
            byte(vaString);
            shortString(value);
        } else {
            if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                throw std::length_error("text too long for the update information file");
            byte(vaLString);
            fixed(static_cast<std::int32_t>(value.size()));
            raw(value);
        }
    }
    void integer(std::string_view n, std::int64_t value)
    {
        name(n);
        // The narrowest tag that holds the value is chosen: 100 takes vaInt8 and one byte, while
        // 300 takes vaInt16 and two bytes (2C 01 on a little-endian machine).
        if (value >= INT8_MIN && value <= INT8_MAX) {
            byte(vaInt8);
            fixed(static_cast<std::int8_t>(value));
        } else if (value >= INT16_MIN && value <= INT16_MAX) {
            byte(vaInt16);
            fixed(static_cast<std::int16_t>(value));
        } else if (value >= INT32_MIN && value <= INT32_MAX) {
            byte(vaInt32);
            fixed(static_cast<std::int32_t>(value));
        } else {
            byte(vaInt64);
            fixed(value);
        }
    }
    void ident(std::string_view n, const char* value)
    {
        name(n);
        byte(vaIdent);
        shortString(value);
    }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

}  // namespace

// Each byte is XORed with kScramble, so the same call scrambles and unscrambles and the length
// never changes.
std::string ScrambleServerPassword(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(c ^ kScramble);
    return out;
}

const char* TargetDirName(TargetDir dir)
{
    // dir is used directly as the index into kTargetDirNames.
    return kTargetDirNames[static_cast<std::size_t>(dir)];
}

TcvServer ReadServerInfo(std::string_view bytes, std::string* error)
{
    try {
        StreamReader in(bytes);
        // bytes throws when the data is shorter than the signature, and the catch reports that
        // like any other damage.
        if (in.bytes(kSignature.size()) != kSignature)
            throw DamagedData("no component stream signature", 0);
        const std::size_t at = in.offset();
        const std::string className = in.componentHeader();
        // The root object's class must be TcvServer, matched regardless of case.
        if (!SameName(className, "TcvServer"))
            throw DamagedData("the object is a " + className + ", not a TcvServer", at);
        TcvServer server;
        in.properties([&](const std::string& name, std::uint8_t tag) { ReadServerProperty(in, server, name, tag); });
        // Child components are skipped, since nothing in them is read here.
        in.children(0);
        return server;
    } catch (const DamagedData& e) {
        if (error)
            *error = std::string(e.what()) + " at offset " + std::to_string(e.offset());
        return {};
    }
}

std::string WriteServerInfo(const TcvServer& s)
{
    StreamWriter out;
    out.raw(kSignature);
    // The header is written without a flags byte: the class name, then the object name.
    out.shortString("TcvServer");
    out.shortString("cvServer");
    out.name("ServerFiles");
    // Each file is an item without an order number: vaList, its four properties, then the empty
    // name.
    out.byte(vaCollection);
    for (const auto& f : s.ServerFiles) {
        out.byte(vaList);
        out.text("FileName", f.FileName);
        out.integer("FileSize", f.FileSize);
        out.ident("TargetDir", TargetDirName(f.TargetDir));
        out.text("SubDir", f.SubDir);
        out.byte(vaNull);
    }
    out.byte(vaNull);
    out.text("Protocol", s.Protocol);
    out.text("FilePath", s.FilePath);
    out.integer("Port", s.Port);
    out.name("Login");
    out.byte(s.Login ? vaTrue : vaFalse);
    out.text("UserID", s.UserID);
    out.text("Password", ScrambleServerPassword(s.Password));
    out.text("VersionDate", s.VersionDate);
    out.text("VersionNumber", s.VersionNumber);
    out.text("UpgradeMsg", s.UpgradeMsg);
    // The method's position in kMethodNames gives its name, the inverse of what ident does on
    // reading.
    out.ident("UpgradeMethod", kMethodNames[static_cast<std::size_t>(s.UpgradeMethod)]);
    out.text("ExeFile", s.ExeFile);
    out.text("ExtractParams", s.ExtractParams);
    out.byte(vaNull);  // end of the properties
    out.byte(vaNull);  // no children
    return out.take();
}

}  // namespace brimwell
