#include "junk/Classifier.h"

#include "common/Text.h"
#include "junk/HeuristicScans.h"
#include "junk/LiteralSet.h"
#include "junk/Pattern.h"
#include "mail/Addresses.h"
#include "mail/MailMessage.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace brimwell {
namespace {

// Patterns that decide junk on their own, searched in the text without its
// tags before the spam words: words with "$", "!" or "|" in them and
// disguised drug names ("í" is byte 0xED). `needs`: bytes of which the
// text must hold one for the pattern to match, looked for first, since the
// pattern would be tried at every letter.
struct DecidingPattern {
    const char* step;
    const char* pattern;
    const char* needs = nullptr;
};
const DecidingPattern kMarkupPatterns[] = {
    {"dollar-word", "([$][a-z]+|[a-z]+[$])"},
    {"broken-word", "([!\\|][a-z]|[a-z][\\|]|[a-z][!][^\\s])", "!|"},
    {"disguised-word", "v.{0,2}[\\|li1\xed!].{0,2}[a@].{0,2}g.{0,2}r.{0,2}[a@]"},
    {"disguised-word", "c.{0,2}[\\|li1\xed!].{0,2}[a@].{0,2}[\\|li1\xed!].{0,2}[\\|li1\xed!].{0,2}[s5]"},
    {"disguised-word", "p[\\W_]{0,2}[e3][\\W_]{0,2}[n][\\W_]{0,2}[\\|li1\xed!][\\W_]{0,2}[s5]"},
};
constexpr const char* kOwnHost = "http://([^w]|w[^w]|ww[^w])";

// The two built-in lists, split for speed: their plain words are counted
// together in one pass over the text, the few real patterns one by one.
// Repeated words count each time.
class BuiltinLists {
public:
    BuiltinLists()
    {
        slot(SpamWords(), spamSlots_);
        slot(JunkWords(), junkSlots_);
        literals_ = std::make_unique<LiteralSet>(unique_);
    }

    // One scan of the text for every plain word of both lists.
    std::vector<int> Scan(std::string_view text) const { return literals_->Count(text); }

    // The first spam word, in list order, found in the text, or -1.
    int FirstSpamWord(std::string_view text, const std::vector<int>& scan) const
    {
        for (std::size_t i = 0; i < SpamWords().size(); ++i) {
            const Slot& s = spamSlots_[i];
            if (s.pattern ? Pattern::Find(SpamWords()[i], text) : count(s, scan) > 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The points of the junk words: every match of every entry.
    // `found` gets each word that counted, with its count.
    int JunkWordPoints(std::string_view text, const std::vector<int>& scan,
                       std::vector<std::pair<std::string, int>>& found) const
    {
        int points = 0;
        for (std::size_t i = 0; i < JunkWords().size(); ++i) {
            const Slot& s = junkSlots_[i];
            const int n = s.pattern ? Pattern::Count(JunkWords()[i], text) : count(s, scan);
            if (n > 0)
                found.emplace_back(JunkWords()[i], n);
            points += n;
        }
        return points;
    }

private:
    struct Slot {
        bool pattern = false;
        std::vector<int> words;  // indexes into the literal set
    };
    int literal(const std::string& word)
    {
        const auto it = std::find(unique_.begin(), unique_.end(), word);
        const auto at = static_cast<int>(it - unique_.begin());
        if (it == unique_.end())
            unique_.push_back(word);
        return at;
    }

    void slot(const std::vector<std::string>& entries, std::vector<Slot>& slots)
    {
        for (const auto& e : entries) {
            Slot s;
            if (LiteralSet::IsLiteral(e)) {
                s.words.push_back(literal(e));
            } else if (auto it = BuiltinWordEquivalents().find(e); it != BuiltinWordEquivalents().end()) {
                for (const auto& w : it->second)
                    s.words.push_back(literal(w));
            } else {
                s.pattern = true;
            }
            slots.push_back(std::move(s));
        }
    }

    int count(const Slot& s, const std::vector<int>& scan) const
    {
        int n = 0;
        for (int w : s.words)
            n += scan[static_cast<std::size_t>(w)];
        return n;
    }

    std::vector<std::string> unique_;
    std::vector<Slot> spamSlots_, junkSlots_;
    std::unique_ptr<LiteralSet> literals_;
};

const BuiltinLists& builtinLists()
{
    static const BuiltinLists lists;
    return lists;
}

// Whether the text holds one of the bytes: one quick search for each.
bool holdsAny(std::string_view text, std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [&](char c) { return text.find(c) != std::string_view::npos; });
}

std::string joinToList(const Lines& list)
{
    std::string text;
    for (const auto& line : list)
        text += line + "\r\n";
    return text;
}

// One classification: the texts it builds and the score it keeps.
class Run {
public:
    Run(const TclMailMessage& message, const ClassifierInput& input) : m_(message), in_(input) {}

    Verdict Go()
    {
        if (decideEarly())
            return verdict_;
        if (!decideByHeuristics()) {
            const int level = in_.junkLevel;
            const int threshold = level == 1 ? 12 : level == 2 ? 8 : level == 3 ? 5 : -1;
            // A level outside 0 to 4 comes only from a damaged file: clean unless decided.
            decide(threshold >= 0 && verdict_.score > threshold, "score", "threshold " + std::to_string(threshold));
        }
        unsureBand();
        return verdict_;
    }

private:
    bool decide(bool junk, std::string step, std::string detail, std::string matched = {})
    {
        verdict_.junk = junk;
        verdict_.step = std::move(step);
        verdict_.detail = std::move(detail);
        verdict_.matched = std::move(matched);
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
                if (auto hit = Pattern::FirstMatch(before + entry + after, text))
                    return decide(junk, step, entry, std::move(*hit));
            } catch (const PatternError& e) {
                throw e.As(entry, what, before.size());
            }
        }
        return false;
    }

    // What decides before any heuristic: the black list, junk level 0, a
    // forged own address, the white, domain and keyword lists, junk level 4
    // and the personal-name test. True when one of them decided.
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
        if (auto hit = first.empty() ? std::nullopt : Pattern::FirstMatch(first + "[ ,:]", content_))
            return decide(false, "personal-name", first, std::move(*hit));
        if (auto hit = mailbox.empty() ? std::nullopt : Pattern::FirstMatch(mailbox + "[\\s]", content_))
            return decide(true, "personal-name", mailbox, std::move(*hit));
        return false;
    }

    // The user's filters, then the built-in heuristics on the content text:
    // points for links, images and colour codes, the deciding patterns and
    // spam words, the missing sender or subject, then points for junk words,
    // blank lines, the charset and letter-digit mixes. True when one decided;
    // otherwise the score decides.
    bool decideByHeuristics()
    {
        for (const auto& f : in_.filters) {
            std::optional<std::string> hit;
            try {
                hit = Pattern::FirstMatch(f.Filter, content_);
            } catch (const PatternError& e) {
                throw e.As(f.Filter, "filter \"" + f.Description + "\" with the pattern");
            }
            if (!hit)
                continue;
            if (f.Result == kFilterIsJunk)
                return decide(true, "filter", f.Description + ": " + f.Filter, std::move(*hit));
            if (f.Result == kFilterNotJunk)
                return decide(false, "filter", f.Description + ": " + f.Filter, std::move(*hit));
            if (f.Result == kFilterProbablyJunk)
                add("filter", 1);
        }
        if (learnedOpinion())
            return true;
        heuristicsDecided_ = true;
        std::string w = content_;
        add("links", HeuristicScans::Links(w));
        add("images", HeuristicScans::Images(w));
        w = HeuristicScans::WithoutPlainColours(w);
        add("colour-codes", HeuristicScans::ColourCodes(w));
        w = Pattern::Remove("<[^>]*>", w);
        for (const auto& p : kMarkupPatterns) {
            if (p.needs && !holdsAny(w, p.needs))
                continue;
            if (auto hit = Pattern::FirstMatch(p.pattern, w))
                return decide(true, p.step, p.pattern, std::move(*hit));
        }
        const std::vector<int> scan = builtinLists().Scan(w);
        if (const int spam = builtinLists().FirstSpamWord(w, scan); spam >= 0) {
            const std::string& word = SpamWords()[static_cast<std::size_t>(spam)];
            return decide(true, "spam-word", word, Pattern::FirstMatch(word, w).value_or(word));
        }
        if (auto hit = Pattern::FirstMatch(kOwnHost, w))
            return decide(true, "http-host", kOwnHost, std::move(*hit));
        if (Trim(m_.From).empty())
            return decide(true, "no-sender", "");
        if (emptySubjectOrBody())
            return true;
        add("junk-words", builtinLists().JunkWordPoints(w, scan, verdict_.junkWords));
        add("line-breaks", HeuristicScans::LineBreakRuns(w));
        const std::string& cs = m_.CharSet;
        if (cs.find("8859-1") != std::string::npos || cs.find("1252") != std::string::npos
            || AnsiLowerCase(cs).find("ascii") != std::string::npos)
            add("charset", HeuristicScans::WesternSpecials(w) > 5 ? 1 : 0);
        else
            add("charset", 3);
        w = HeuristicScans::WithoutPostCodes(w);
        const int contacts = HeuristicScans::LetterDigitPairs(w);
        add("letter-digit", contacts >= 1 ? contacts + 1 : 0);
        return false;
    }

    // What was learnt from the user's mail decides when it is sure; every
    // explicit choice of the user (lists, names, filters) came before it.
    bool learnedOpinion()
    {
        if (!in_.learned)
            return false;
        verdict_.learned = in_.learned->JunkProbability(m_, content_);
        if (!verdict_.learned)
            return false;
        const double p = *verdict_.learned;
        if (p >= in_.learned->JunkAbove())
            return decide(true, "learned", "junk probability at or above " + ProbabilityText(in_.learned->JunkAbove()));
        if (p <= in_.learned->CleanBelow())
            return decide(false, "learned", "junk probability at or below " + ProbabilityText(in_.learned->CleanBelow()));
        return false;
    }

    // A message the stage was unsure of, that a heuristic called junk: on
    // real mail the heuristics call most clean mail junk (a link, a "$",
    // words that look like drug names), so their junk stands only where the
    // stage leans junk as well. Measured on real mail (bench_learn --band),
    // this halves the clean mail flagged and costs little of the junk caught.
    void unsureBand()
    {
        if (!heuristicsDecided_ || !verdict_.junk || !verdict_.learned)
            return;
        const double from = in_.learned->HeuristicsFrom();
        if (*verdict_.learned >= from)
            return;
        std::string matched = std::move(verdict_.matched);
        decide(false, "learned-lean",
               verdict_.step + " said junk, the junk probability is below " + ProbabilityText(from),
               std::move(matched));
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
    bool heuristicsDecided_ = false;  // past the user's filters and the stage's sure verdicts
};

}  // namespace

std::string ProbabilityText(double p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", p);
    std::string s = text;
    // 0.9900 reads as 0.99, 0.4000 as 0.4
    while (s.size() > 3 && s.back() == '0')
        s.pop_back();
    return s;
}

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
