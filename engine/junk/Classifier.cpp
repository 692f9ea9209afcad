#include "junk/Classifier.h"

#include "common/Text.h"
#include "junk/LiteralSet.h"
#include "junk/Pattern.h"
#include "mail/Addresses.h"
#include "mail/MailMessage.h"

#include <algorithm>
#include <memory>

namespace brimwell {
namespace {

// Step 15's deciding patterns before the spam words ("í" is byte 0xED).
struct DecidingPattern {
    const char* step;
    const char* pattern;
};
const DecidingPattern kMarkupPatterns[] = {
    {"dollar-word", "([$][a-z]+|[a-z]+[$])"},
    {"broken-word", "([!\\|][a-z]|[a-z][\\|]|[a-z][!][^\\s])"},
    {"disguised-word", "v.{0,2}[\\|li1\xed!].{0,2}[a@].{0,2}g.{0,2}r.{0,2}[a@]"},
    {"disguised-word", "c.{0,2}[\\|li1\xed!].{0,2}[a@].{0,2}[\\|li1\xed!].{0,2}[\\|li1\xed!].{0,2}[s5]"},
    {"disguised-word", "p[\\W_]{0,2}[e3][\\W_]{0,2}[n][\\W_]{0,2}[\\|li1\xed!][\\W_]{0,2}[s5]"},
};
constexpr const char* kOwnHost = "http://([^w]|w[^w]|ww[^w])";

// A built-in list split for speed: plain words are counted in one pass,
// the few real patterns one by one. Repeated words count each time.
class BuiltinList {
public:
    explicit BuiltinList(const std::vector<std::string>& entries) : entries_(entries)
    {
        std::vector<std::string> unique;
        for (const auto& e : entries) {
            if (!LiteralSet::IsLiteral(e)) {
                slot_.push_back(-1);
                continue;
            }
            auto it = std::find(unique.begin(), unique.end(), e);
            slot_.push_back(static_cast<int>(it - unique.begin()));
            if (it == unique.end())
                unique.push_back(e);
        }
        literals_ = std::make_unique<LiteralSet>(unique);
    }

    // The non-overlapping count of each entry in the text, in entry order.
    std::vector<int> Count(std::string_view text) const
    {
        const std::vector<int> literalCounts = literals_->Count(text);
        std::vector<int> counts(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i)
            counts[i] = slot_[i] >= 0 ? literalCounts[static_cast<std::size_t>(slot_[i])]
                                      : Pattern::Count(entries_[i], text);
        return counts;
    }

    // The first entry, in list order, found in the text, or -1.
    int FirstFound(std::string_view text) const
    {
        const std::vector<int> literalCounts = literals_->Count(text);
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const bool found = slot_[i] >= 0 ? literalCounts[static_cast<std::size_t>(slot_[i])] > 0
                                             : Pattern::Find(entries_[i], text);
            if (found)
                return static_cast<int>(i);
        }
        return -1;
    }

    const std::string& Entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }

private:
    const std::vector<std::string>& entries_;
    std::vector<int> slot_;  // index into the literal set, or -1 for a pattern
    std::unique_ptr<LiteralSet> literals_;
};

const BuiltinList& spamWords()
{
    static const BuiltinList list(SpamWords());
    return list;
}

const BuiltinList& junkWords()
{
    static const BuiltinList list(JunkWords());
    return list;
}

std::string joinToList(const Lines& list)
{
    std::string text;
    for (const auto& line : list)
        text += line + "\r\n";
    return text;
}

std::size_t countWesternSpecials(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text)
        if (c == '^' || c == '|' || c == '~' || c == 0xB5 || c == 0xBF || c >= 0xC0)
            ++n;
    return n;
}

// One classification: the texts it builds and the score it keeps.
class Run {
public:
    Run(const TclMailMessage& message, const ClassifierInput& input) : m_(message), in_(input) {}

    Verdict Go()
    {
        if (decideEarly() || decideByHeuristics())
            return verdict_;
        const int level = in_.junkLevel;
        const int threshold = level == 1 ? 12 : level == 2 ? 8 : level == 3 ? 5 : -1;
        // A level outside 0 to 4 comes only from a damaged file: clean unless decided.
        decide(threshold >= 0 && verdict_.score > threshold, "score", "threshold " + std::to_string(threshold));
        return verdict_;
    }

private:
    bool decide(bool junk, std::string step, std::string detail)
    {
        verdict_.junk = junk;
        verdict_.step = std::move(step);
        verdict_.detail = std::move(detail);
        return true;
    }

    void add(const char* step, int points)
    {
        if (points == 0)
            return;
        verdict_.score += points;
        verdict_.points.emplace_back(step, points);
    }

    // The first entry of a list found in the text decides. An entry that
    // is empty or no pattern stops the classification with an error naming it.
    bool firstListMatch(const JunkList& list, std::string_view text, const char* step, bool junk,
                        const std::string& before = "", const std::string& after = "")
    {
        const std::string what = std::string(step).replace(std::string(step).find('-'), 1, " ") + " entry";
        for (const auto& entry : list) {
            if (entry.empty())
                throw PatternError(entry, "the entry is empty", 0, what);
            try {
                if (Pattern::Find(before + entry + after, text))
                    return decide(junk, step, entry);
            } catch (const PatternError& e) {
                throw e.As(entry, what);
            }
        }
        return false;
    }

    // Steps 1 to 12: the lists, the levels and the names.
    bool decideEarly()
    {
        const std::string from = AnsiLowerCase(m_.From);
        const std::string subject = AnsiLowerCase(m_.Subject);
        const std::string header = from + " " + AnsiLowerCase(joinToList(m_.ToList)) + " " + subject;
        if (firstListMatch(in_.lists.Black, header, "black-list", true))
            return true;
        if (in_.junkLevel == 0)
            return decide(false, "level-0", "");
        if (forgedOwnAddress())
            return true;
        const std::string sender = from + " " + subject;
        if (firstListMatch(in_.lists.White, sender, "white-list", false)
            || firstListMatch(in_.lists.Domain, sender, "domain-list", false))
            return true;
        if (!Pattern::Find("(co[m]?|edu|net|nom|org)", sender))
            add("sender-domain", 1);
        content_ = ContentText(m_);
        if (firstListMatch(in_.lists.Keyword, content_, "keyword-list", false, "\\b", "\\b"))
            return true;
        if (in_.junkLevel == 4)
            return decide(true, "level-4", "");
        return personalName();
    }

    bool forgedOwnAddress()
    {
        std::string name, address;
        if (!GetEmailAddressParts(m_.From, name, address))
            return false;
        for (const auto& account : in_.accounts.Snapshot())
            if (address == account.Address && name != account.YourName)
                return decide(true, "forged-address", address);
        return false;
    }

    bool personalName()
    {
        const std::string& n = in_.currentAccountName;
        const std::string& a = in_.currentAccountAddress;
        if (n.empty() || a.empty())
            return false;
        const auto at = a.find('@');
        const std::string mailbox = at == std::string::npos ? "" : AnsiLowerCase(a.substr(0, at));
        const std::string lowerName = AnsiLowerCase(n);
        if (!mailbox.empty() && lowerName.find(mailbox) != std::string::npos)
            return false;
        const std::string first = lowerName.substr(0, lowerName.find(' '));
        // Without a first name or a mailbox name the patterns would be a bare
        // class that matches nearly any text: those halves are skipped.
        try {
            return personalNameTests(first, mailbox);
        } catch (const PatternError& e) {
            throw e.As(n + " / " + a, "account's name or address");
        }
    }

    bool personalNameTests(const std::string& first, const std::string& mailbox)
    {
        if (!first.empty() && Pattern::Find(first + "[ ,:]", content_))
            return decide(false, "personal-name", first);
        if (!mailbox.empty() && Pattern::Find(mailbox + "[\\s]", content_))
            return decide(true, "personal-name", mailbox);
        return false;
    }

    // Steps 13 to 22.
    bool decideByHeuristics()
    {
        for (const auto& f : in_.filters) {
            try {
                if (!Pattern::Find(f.Filter, content_))
                    continue;
            } catch (const PatternError& e) {
                throw e.As(f.Filter, "filter \"" + f.Description + "\" with the pattern");
            }
            if (f.Result == kFilterIsJunk)
                return decide(true, "filter", f.Description + ": " + f.Filter);
            if (f.Result == kFilterNotJunk)
                return decide(false, "filter", f.Description + ": " + f.Filter);
            if (f.Result == kFilterProbablyJunk)
                add("filter", 1);
        }
        std::string w = content_;
        add("links", Pattern::Count("(<a|http|www)", w));
        add("images", Pattern::Count("(<img|<map)", w));
        w = Pattern::Remove("(000000|ffffff)", w);
        add("colour-codes", Pattern::Count("#?[0-9a-f]{6}", w));
        w = Pattern::Remove("<[^>]*>", w);
        for (const auto& p : kMarkupPatterns)
            if (Pattern::Find(p.pattern, w))
                return decide(true, p.step, p.pattern);
        if (const int spam = spamWords().FirstFound(w); spam >= 0)
            return decide(true, "spam-word", spamWords().Entry(spam));
        if (Pattern::Find(kOwnHost, w))
            return decide(true, "http-host", kOwnHost);
        if (Trim(m_.From).empty())
            return decide(true, "no-sender", "");
        if (emptySubjectOrBody())
            return true;
        const std::vector<int> counts = junkWords().Count(w);
        int junkWordPoints = 0;
        for (int c : counts)
            junkWordPoints += c;
        add("junk-words", junkWordPoints);
        add("line-breaks", Pattern::Count("(\r\n|\n){3}", w));
        const std::string& cs = m_.CharSet;
        if (cs.find("8859-1") != std::string::npos || cs.find("1252") != std::string::npos
            || AnsiLowerCase(cs).find("ascii") != std::string::npos)
            add("charset", countWesternSpecials(w) > 5 ? 1 : 0);
        else
            add("charset", 3);
        w = Pattern::Remove("[a-z][0-9][a-z][ ]?[0-9][a-z][0-9]", w);
        const int contacts = Pattern::Count("([0-9][a-z]|[a-z][0-9])", w);
        add("letter-digit", contacts >= 1 ? contacts + 1 : 0);
        return false;
    }

    bool emptySubjectOrBody()
    {
        const std::string subject = Trim(m_.Subject);
        bool mark = false;
        if (subject.empty()) {
            add("no-subject", 1);
            mark = true;
        }
        if (Trim(content_) == subject) {
            add("no-body", 1);
            mark = true;
        }
        if (mark && HasAttachments(m_))
            return decide(true, "attachment-without-text", "");
        return false;
    }

    const TclMailMessage& m_;
    const ClassifierInput& in_;
    std::string content_;
    Verdict verdict_;
};

}  // namespace

std::string ContentText(const TclMailMessage& message)
{
    std::string text = message.Subject + " ";
    auto addText = [&](const TclMessageBody* body) {
        if (auto* t = dynamic_cast<const TclTextBody*>(body))
            for (const auto& line : t->Strings) {
                text += line;
                text += "\r\n";
            }
    };
    for (const auto& body : message.Bodies) {
        addText(body.get());
        if (auto* multipart = dynamic_cast<const TclMultipartBody*>(body.get()))
            for (const auto& inner : multipart->Bodies)
                addText(inner.get());
    }
    return text;
}

bool HasAttachments(const TclMailMessage& message)
{
    for (const auto& body : message.Bodies) {
        if (dynamic_cast<const TclAttachmentBody*>(body.get()))
            return true;
        if (auto* multipart = dynamic_cast<const TclMultipartBody*>(body.get()))
            for (const auto& inner : multipart->Bodies)
                if (dynamic_cast<const TclAttachmentBody*>(inner.get()))
                    return true;
    }
    return false;
}

Verdict Classify(const TclMailMessage& message, const ClassifierInput& input)
{
    return Run(message, input).Go();
}

}  // namespace brimwell
