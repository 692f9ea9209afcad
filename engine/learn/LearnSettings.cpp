/*
 * Reads and writes the engine's "Name=value" settings file. Reading starts from the defaults and
 * passes over blank lines, '#' lines and unknown names. A bad value for a known name throws with
 * its 1-based line number, and the thresholds are then checked for order. Writing puts every
 * setting on its own line in the same form, so reading it back gives the same values.
 */
#include "learn/LearnSettings.h"

#include "common/FileIo.h"
#include "common/Text.h"

#include <charconv>
#include <stdexcept>

namespace brimwell {
namespace {

// Succeeds only when the whole text is one number: for "0.5x" the parse stops before `end`, and an
// empty text fails with an error code.
bool parseNumber(const std::string& text, double& out)
{
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// to_chars without a format gives the shortest text that reads back to the same double, so 0.99 is
// written as "0.99"; 32 characters hold any double.
std::string numberText(double value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace

LearnSettings ReadLearnSettings(const std::filesystem::path& dataDir)
{
    const auto path = dataDir / kEngineSettingsFileName;
    LearnSettings s;
    if (!std::filesystem::exists(path))
        return s;
    const auto lines = SplitLines(ReadFileBytes(path));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        // A line with no '=' keeps the whole line as its name: a known name then fails with `ok`
        // false, and an unknown one is passed over.
        const std::string name = eq == std::string::npos ? line : Trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        bool ok = eq != std::string::npos;
        if (name == "LearnFromCorrections") {
            ok = ok && (value == "0" || value == "1");
            // The field is set even for a bad value, but the throw below discards the settings.
            s.LearnFromCorrections = value == "1";
        } else if (name == "LearnedJunkAbove") {
            ok = ok && parseNumber(value, s.JunkAbove);
        } else if (name == "LearnedCleanBelow") {
            ok = ok && parseNumber(value, s.CleanBelow);
        } else if (name == "LearnedHeuristicsFrom") {
            ok = ok && parseNumber(value, s.HeuristicsFrom);
        } else if (name == "SortedMailOffered") {
            ok = ok && (value == "0" || value == "1");
            s.SortedMailOffered = value == "1";
        }  // names of later versions are passed over
        if (!ok)
            throw std::runtime_error(path.string() + ", line " + std::to_string(i + 1) + ": cannot read \"" + line
                                     + "\"");
    }
    // Written as a negation so that a NaN, which from_chars accepts, fails every comparison and is
    // refused. The defaults 0.4 and 0.99 pass; 0.5 and 0.5 fail because CleanBelow must lie
    // strictly below.
    if (!(s.CleanBelow >= 0 && s.CleanBelow < s.JunkAbove && s.JunkAbove <= 1))
        throw std::runtime_error(path.string() + ": LearnedCleanBelow must be below LearnedJunkAbove, both 0 to 1");
    // HeuristicsFrom may equal either bound, so 0.4 with the defaults passes.
    if (!(s.HeuristicsFrom >= s.CleanBelow && s.HeuristicsFrom <= s.JunkAbove))
        throw std::runtime_error(path.string()
                                 + ": LearnedHeuristicsFrom must lie from LearnedCleanBelow to LearnedJunkAbove");
    return s;
}

void WriteLearnSettings(const std::filesystem::path& dataDir, const LearnSettings& s)
{
    const std::string text = "# Brimwell's engine settings that brimwell.dat has no room for.\n"
                             "LearnFromCorrections=" + std::string(s.LearnFromCorrections ? "1" : "0") + "\n"
                             "LearnedJunkAbove=" + numberText(s.JunkAbove) + "\n"
                             "LearnedCleanBelow=" + numberText(s.CleanBelow) + "\n"
                             "LearnedHeuristicsFrom=" + numberText(s.HeuristicsFrom) + "\n"
                             "SortedMailOffered=" + std::string(s.SortedMailOffered ? "1" : "0") + "\n";
    WriteFileAtomically(dataDir / kEngineSettingsFileName, text);
}

}  // namespace brimwell
