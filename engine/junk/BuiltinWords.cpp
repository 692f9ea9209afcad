#include "junk/Classifier.h"

namespace brimwell {

// The patterns are used exactly as stored: "[\\S\\s]" is a class of the
// backslash, "S" and "s", and "\\." a backslash followed by any character.
const std::vector<std::string>& SpamWords()
{
    static const std::vector<std::string> words = {
        "anal", "boobs", "cialis", "cock", "cum", "cunt", "fuck", "horny",
        "http://[\\\\S\\\\s]*\\\\.hk", "incest", "jugs", "penis", "piii", "porn", "pussies",
        "pussy", "seduce", "sex", "tits", "viagra", "vibrator", "xana[x]?",
        "[\\\\S\\\\s]*docmaildirect[\\\\S\\\\s]*",
    };
    return words;
}

const std::vector<std::string>& JunkWords()
{
    static const std::vector<std::string> words = {
        "$", "%", "(hi!|hello!)", "(mba|phd)", "100%", "24/7", "800", "888", "adobe", "adult",
        "application", "approval", "approve", "attract", "auto", "babe", "bachelors", "benefic",
        "big", "blonde", "boy", "buy", "call", "certified", "certify", "chat", "cheap",
        "cholesterol", "click", "confidential", "consolidate", "cost[ly]*", "credit", "cure",
        "d[ei]sease", "dating", "deal", "debt", "dial", "diet", "discount", "doctorate", "drug",
        "drug[ ]?store", "easy", "enhance", "enlarge", "exchange", "expensive", "fast", "fat", "fda",
        "final", "franchise", "free", "generi[ck]", "gift", "girl", "harder", "health",
        "home owner", "hormone", "hot", "huge", "instantly", "insurance", "interest", "intimate",
        "invest", "lend", "life", "limited", "loan", "lose", "love", "low", "lower", "market",
        "masters", "medication", "meds", "money", "mortgage", "mother", "mouth", "mutual",
        "natural", "naughty", "new[s]?", "notice", "only", "order", "own business", "pain", "pay",
        "payment", "per ", "pharm", "pheromone", "physican", "pics", "pictures", "please visit",
        "pleasing", "pounds", "premium", "prescribe", "price", "private", "quality", "quality",
        "r[oO0][lI\\\\|]ex", "reduce", "relief", "remove", "respond", "rise", "rx", "safe", "sale",
        "satisf", "save", "secret", "sell", "sex", "sexual", "shipping", "single", "sister", "son",
        "stamina", "start now", "stock", "store", "subscribe", "tabs", "teen", "testimonial",
        "urgent", "visit", "waiting", "watch", "weekly", "weight", "wife", "woman", "worldwide",
        "young",
    };
    return words;
}

// Their alternatives cannot overlap one another, and the optional or
// repeated parts around a word neither add nor remove a match. "$" can only
// match the empty string, which a search never accepts: it has no word.
const std::map<std::string, std::vector<std::string>>& BuiltinWordEquivalents()
{
    static const std::map<std::string, std::vector<std::string>> equivalents = {
        {"$", {}},
        {"(mba|phd)", {"mba", "phd"}},
        {"(hi!|hello!)", {"hi!", "hello!"}},
        {"d[ei]sease", {"desease", "disease"}},
        {"drug[ ]?store", {"drugstore", "drug store"}},
        {"generi[ck]", {"generic", "generik"}},
        {"new[s]?", {"new"}},
        {"cost[ly]*", {"cost"}},
        {"xana[x]?", {"xana"}},
        {"[\\\\S\\\\s]*docmaildirect[\\\\S\\\\s]*", {"docmaildirect"}},
    };
    return equivalents;
}

}  // namespace brimwell
