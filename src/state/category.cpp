// Which category of the left panel is active: guessed from what the user sends, hinted by the
// tools the agent starts, or asked for explicitly. Also the use counts kept on the device and the
// pinned categories derived from them. All of it runs locally, without the back end.

#include "state/app_state.h"

#include <algorithm>
#include <array>

namespace {

// The preferences key under which countCategoryUse stores the whole use map as a list of texts.
const QString kUseKey = QString::fromUtf8("lumaq.categoryUse");

// Words too common to say anything about the subject of a text.
const QSet<QString>& stopWords()
{
    // Built on the first call and kept from then on. Pieces are looked up here before they are
    // stemmed, so an inflected form has to be listed itself, as "day" and "days" both are.
    static const QSet<QString> words = [] {
        static const char* const list[] = {
            "what", "with",  "this", "that", "from",  "have",  "your",     "about", "should", "would", "could",
            "make", "help",  "show", "tell", "give",  "today", "tomorrow", "week",  "month",  "year",  "please",
            "want", "need",  "like", "know", "which", "when",  "where",    "there", "their",  "them",  "then",
            "than", "into",  "also", "just", "some",  "more",  "most",     "much",  "many",   "very",  "will",
            "been", "being", "does", "done", "doing", "here",  "mine",     "the",   "and",    "for",   "are",
            "you",  "can",   "how",  "any",  "all",   "our",   "his",      "her",   "its",    "not",   "but",
            "was",  "has",   "had",  "did",  "get",   "got",   "set",      "add",   "new",    "one",   "two",
            "now",  "let",   "per",  "out",  "use",   "via",   "day",      "days",  "time",   "good",  "best",
            "next", "last",  "first"};
        QSet<QString> s;
        for (const char* w : list)
            s.insert(QString::fromLatin1(w));
        return s;
    }();
    return words;
}

struct Mapping {
    const char* name;
    const char* category;
};

// First matching prefix wins, so the order matters.
constexpr std::array<Mapping, 23> kToolPrefixes{{
    {"wealth_", "finance"},  {"finance_", "finance"}, {"track_categories", "finance"},
    {"health_", "health"},   {"family_", "family"},   {"school_", "school"},
    {"money_", "money"},     {"banking_", "banking"}, {"panchang", "astro"},
    {"kundli", "astro"},     {"transits", "astro"},   {"numerology", "astro"},
    {"GMAIL", "inbox"},      {"OUTLOOK", "inbox"},    {"GOOGLECALENDAR", "calendar"},
    {"browser_", "browser"}, {"goal_", "goals"},      {"reminder_", "goals"},
    {"watch_", "goals"},     {"task_", "goals"},      {"SLACK", "work"},
    {"NOTION", "work"},      {"GITHUB", "work"},
}};

// Trackers are named after their category.
constexpr std::array<const char*, 15> kTrackers{"vehicle",    "college",   "sports", "exams",   "home",
                                                "government", "tax",       "career", "cooking", "travel",
                                                "property",   "eldercare", "events", "farming", "wellbeing"};

// Keys are whole skill folder names, compared exactly, unlike the tool prefixes above. The array
// size is written out: an extra entry without a larger size does not compile, while a larger size
// without an entry leaves a null name at the end.
constexpr std::array<Mapping, 42> kSkills{{
    {"kundli", "astro"},
    {"panchang-muhurat", "astro"},
    {"rashifal", "astro"},
    {"kundli-matching", "astro"},
    {"numerology", "astro"},
    {"vastu-fengshui", "astro"},
    {"puja-mantra", "astro"},
    {"tarot-divination", "astro"},
    {"gemstone-remedies", "astro"},
    {"spiritual-healing", "astro"},
    {"astrology", "astro"},
    {"wealth", "finance"},
    {"personal-finance", "finance"},
    {"health", "health"},
    {"family", "family"},
    {"kids-care", "family"},
    {"maternity", "family"},
    {"school", "school"},
    {"homework-help", "school"},
    {"exam-prep", "exams"},
    {"home-utilities", "home"},
    {"government-docs", "government"},
    {"elder-care", "eldercare"},
    {"money-finder", "money"},
    {"email-triage", "inbox"},
    {"food-ordering", "food"},
    {"shopping-watch", "shopping"},
    {"vehicle", "vehicle"},
    {"college", "college"},
    {"sports", "sports"},
    {"tax", "tax"},
    {"career", "career"},
    {"cooking", "cooking"},
    {"travel", "travel"},
    {"property", "property"},
    {"events", "events"},
    {"farming", "farming"},
    {"wellbeing", "wellbeing"},
    {"banking", "banking"},
    {"calendar", "calendar"},
    {"browser", "browser"},
    {"goals", "goals"},
}};

// Exact and case-sensitive. An unknown name gives nothing, which setActiveCategory takes as "leave
// the category alone".
std::optional<QString> lookUp(const auto& table, const QString& name)
{
    for (const Mapping& m : table)
        if (name == QLatin1String(m.name))
            return QString::fromLatin1(m.category);
    return std::nullopt;
}

// Expects text already in lower case; a capital letter would count as a separator. U+20B9 is the
// rupee sign, so "₹500" stays one word.
bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'\u20B9';
}

// Size of the intersection. Both sides are sets, so a word repeated in a text counts once.
int shared(const QSet<QString>& a, const QSet<QString>& b)
{
    int n = 0;
    for (const QString& s : a)
        n += b.contains(s) ? 1 : 0;
    return n;
}

// Makes the comparison with offered suggestions blind to case and outer blanks; blanks inside the
// text still matter.
QString normalized(const QString& text)
{
    return text.trimmed().toLower();
}

}  // namespace

// The word sets of the categories, made once per set of categories: guessing runs at every send.
struct AppState::CategoryWords {
    struct Topic {
        QString label;
        QSet<QString> words;
    };
    // What one category is scored by. The title stays apart from the vocabulary because the two
    // carry different weights, and a word found in both counts for both.
    struct Entry {
        QSet<QString> title;
        QSet<QString> vocabulary;  // of every topic and prompt
        std::vector<Topic> topics;
    };
    std::vector<CategoryInfo> source;  // what the sets were made from (shares the texts)
    // One entry per category, in the order of source: guessCategoryAndTopic reads it with the
    // index of the live category list.
    std::vector<Entry> entries;

    // Compares the id and the texts the word sets are built from. Connectors are left out, so
    // connecting an app does not cause a rebuild; a new field that feeds the words has to be added
    // here, or stale sets would be used.
    static bool sameText(const CategoryInfo& a, const CategoryInfo& b)
    {
        // The topic counts are compared first, which keeps b.topics[i] in range in the loop below.
        if (a.id != b.id || a.title != b.title || a.prompts != b.prompts || a.topics.size() != b.topics.size())
            return false;
        for (size_t i = 0; i < a.topics.size(); ++i)
            if (a.topics[i].label != b.topics[i].label || a.topics[i].prompt != b.topics[i].prompt)
                return false;
        return true;
    }

    // The form of std::equal with both end iterators returns false for lists of different length.
    // A changed order also fails, as it must, since entries are matched to categories by index.
    bool madeFrom(const std::vector<CategoryInfo>& categories) const
    {
        return std::equal(source.begin(), source.end(), categories.begin(), categories.end(), sameText);
    }
};

// Gives the cached sets while they still match the categories and rebuilds them otherwise. The
// reference must not be held across a change of the categories, since the next call then replaces
// the object behind it.
const AppState::CategoryWords& AppState::categoryWords() const
{
    if (m_categoryWords && m_categoryWords->madeFrom(categories))
        return *m_categoryWords;
    auto made = std::make_shared<CategoryWords>();
    made->source = categories;
    for (const CategoryInfo& c : categories) {
        CategoryWords::Entry e;
        e.title = words(c.title);
        for (const TopicChip& t : c.topics) {
            // The label and the prompt are joined with a blank so that the last word of one and
            // the first of the other do not run together.
            QSet<QString> w = words(t.label + QLatin1Char(' ') + t.prompt);
            e.vocabulary.unite(w);
            e.topics.push_back({t.label, std::move(w)});
        }
        for (const QString& p : c.prompts)
            e.vocabulary.unite(words(p));
        made->entries.push_back(std::move(e));
    }
    m_categoryWords = std::move(made);
    return *m_categoryWords;
}

// A rough stemmer whose results need not be real words; they only have to be equal for related
// forms. "price", "prices" and "pricing" all become "pric". Both the categories' texts and the
// user's text go through it, so a change here shifts both sides together.
QString AppState::stem(const QString& word)
{
    QString w = word.toLower();
    // "groceries" becomes "grocery" and returns at once, so the later endings are not tried on it.
    // The length limits here and below keep short words whole: "ties" fails this one and loses
    // just its "s".
    if (w.size() > 4 && w.endsWith(QLatin1String("ies")))
        return w.chopped(3) + QLatin1Char('y');
    if (w.size() > 5 && w.endsWith(QLatin1String("es")))
        w.chop(2);
    else if (w.size() > 3 && w.endsWith(QLatin1Char('s')))
        w.chop(1);
    // Runs after the plural is cut, so "bookings" goes through "booking" to "book".
    if (w.size() > 5 && w.endsWith(QLatin1String("ing")))
        w.chop(3);
    if (w.size() > 4 && w.endsWith(QLatin1Char('e')))
        w.chop(1);
    return w;
}

// Splits a text into its set of stemmed words. "Pay the 2 bills" gives "pay" and "bill": "the" is
// a stop word and "2" is too short.
QSet<QString> AppState::words(const QString& text)
{
    // Only a-z, digits and the rupee sign make words: any other letter (accented ones too) separates.
    const QString lower = text.toLower();
    QSet<QString> result;
    qsizetype start = -1;
    // Goes one step past the last character, where inWord is false, so that a word ending with the
    // text is closed too. The size test comes first and keeps lower[i] in range.
    for (qsizetype i = 0; i <= lower.size(); ++i) {
        const bool inWord = i < lower.size() && isWordChar(lower[i]);
        if (inWord && start < 0)
            start = i;
        if (!inWord && start >= 0) {
            const QString piece = lower.mid(start, i - start);
            start = -1;
            // Length and stop words are checked on the piece as written; the stem may come out
            // shorter or equal to a stop word.
            if (piece.size() >= 3 && !stopWords().contains(piece))
                result.insert(stem(piece));
        }
    }
    return result;
}

// Gives the category and, where one fits, the topic a text seems to be about, or nothing when the
// signs are weak. An exact match with a suggestion decides first, word scoring second. It leaves
// the active category as it is; applying the guess is up to the caller.
std::optional<AppState::CategoryGuess> AppState::guessCategoryAndTopic(const QString& text) const
{
    const QString s = normalized(text);
    if (s.isEmpty())
        return std::nullopt;

    // A suggestion sent as it was offered needs no scoring.
    for (const CategoryInfo& c : categories) {
        // Within a category, topics are tried before plain prompts, so a text found in both also
        // brings its topic label. Between categories the earlier one wins.
        for (const TopicChip& t : c.topics)
            if (normalized(t.prompt) == s)
                return CategoryGuess{c.id, t.label};
        for (const QString& p : c.prompts)
            if (normalized(p) == s)
                return CategoryGuess{c.id, std::nullopt};
    }

    const QSet<QString> w = words(s);
    // Happens for texts made up of stop words, short pieces or letters outside a-z.
    if (w.isEmpty())
        return std::nullopt;
    const CategoryWords& cache = categoryWords();
    int best = 0;
    std::optional<CategoryGuess> guess;
    for (size_t i = 0; i < categories.size(); ++i) {
        const CategoryWords::Entry& e = cache.entries[i];
        int topicHits = 0;
        std::optional<QString> topic;
        for (const auto& t : e.topics) {
            const int hits = shared(t.words, w);
            // Strictly greater: of topics with equal hits the first is kept, and a topic without
            // hits is never chosen, so the guess may carry a category alone.
            if (hits > topicHits) {
                topicHits = hits;
                topic = t.label;
            }
        }
        // A word of the title counts more than one of the category's suggestions.
        const int score = 3 * shared(e.title, w) + 2 * shared(w, e.vocabulary);
        // A title word found nowhere else scores 3 and passes the limit below; one that is also in
        // the vocabulary scores 3 + 2 = 5. Two suggestion words score 4. On a tie the earlier
        // category stays.
        if (score > best) {
            best = score;
            guess = CategoryGuess{categories[i].id, topic};
        }
    }
    // One shared suggestion word alone is too weak a sign.
    if (best < 3)
        return std::nullopt;
    return guess;
}

// The one place in this code where the active category changes. Without force, repeating the
// current category does nothing unless it brings a different topic. With force and no topic, the
// same category is announced again and its topic cleared.
void AppState::setActiveCategory(const std::optional<QString>& id, const std::optional<QString>& topic, bool force)
{
    // Lets callers pass on a failed lookup directly; a tool that says nothing about the subject
    // keeps the current category.
    if (!id)
        return;
    const bool sameId = activeCategory == id;
    if (sameId) {
        const bool newTopic = topic && topic != activeTopic;
        const bool forcedAgain = !topic && force;
        if (!newTopic && !forcedAgain)
            return;
    }
    // A topic belongs to its category, so a switch must drop the old one even when no new topic
    // comes along.
    if (!sameId || force)
        activeTopic.reset();
    // Counted on a switch alone, before activeCategory is overwritten. Highlighting the same
    // category again or changing its topic does not raise the count that pinning relies on.
    if (!sameId)
        countCategoryUse(*id);
    activeCategory = id;
    if (topic)
        activeTopic = topic;
    // The panel follows every change of the serial, so a forced highlight of the same category
    // scrolls to it again.
    ++activeCategorySerial;
    notify(Topic::Category);
}

// A category counted for the first time starts at 0 and so becomes 1. The list is stored as texts
// like "finance=3" in the order of first use, which later settles ties between equal counts.
void AppState::countCategoryUse(const QString& id)
{
    ++categoryUse[id];
    QStringList stored;
    for (const auto& [category, count] : categoryUse)
        stored << category + QLatin1Char('=') + QString::number(count);
    // A failed write is not worth telling: the next change writes the whole map again.
    m_services.preferences->setTextList(kUseKey, stored);
}

// Prefixes are case-sensitive: a tool starting with "GMAIL" maps to the inbox, one starting with
// "gmail" to nothing.
std::optional<QString> AppState::categoryForTool(const QString& tool)
{
    for (const Mapping& m : kToolPrefixes)
        if (tool.startsWith(QLatin1String(m.name)))
            return QString::fromLatin1(m.category);
    return std::nullopt;
}

// Derives the category from one step of the agent. Trackers are told by the start of the detail
// and skills by the path being read; these two return even when the name is unknown, while other
// steps go by the tool's prefix.
void AppState::categoryFromStep(const QString& tool, const QString& detail)
{
    if (tool.startsWith(QLatin1String("tracker_"))) {
        // The detail starts with the tracker's name: "vehicle · service due", "tax; filing".
        QString first;
        qsizetype start = 0;
        // Takes the first non-empty piece; separators at the start are skipped by moving start
        // past them. The loop runs to detail.size() so that a detail made of the name alone, such
        // as "tax", is cut at its end.
        for (qsizetype i = 0; i <= detail.size(); ++i) {
            const bool cut = i == detail.size() || detail[i] == QLatin1Char(' ') || detail[i] == QChar(0x00B7) ||
                             detail[i] == QChar(0x2014) || detail[i] == QLatin1Char(';');
            if (!cut)
                continue;
            if (i > start) {
                first = detail.mid(start, i - start);
                break;
            }
            start = i + 1;
        }
        // Text that is not a known tracker name, or an empty detail, matches nothing here and
        // leaves the category as it is.
        for (const char* name : kTrackers)
            if (first == QLatin1String(name))
                setActiveCategory(first);
        return;
    }
    if (tool == QLatin1String("read_file") && detail.startsWith(QLatin1String("/skills/"))) {
        // "/skills/exam-prep/notes.md" splits into "skills", "exam-prep" and "notes.md"; the
        // second piece maps to "exams". A bare "/skills/" has one piece and is ignored.
        const QStringList pieces = detail.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.size() >= 2)
            setActiveCategory(lookUp(kSkills, pieces[1]));
        return;
    }
    setActiveCategory(categoryForTool(tool));
}

// Up to four categories: first those used at least twice, by falling count, then those with a
// connected app in panel order. With home 5, tax 2, food 2 and exams 1, the first three are pinned
// in that order and a connected category may take the fourth place.
std::vector<CategoryInfo> AppState::pinnedCategories() const
{
    constexpr size_t kMax = 4;
    const auto find = [this](const QString& id) {
        return std::find_if(categories.begin(), categories.end(), [&](const CategoryInfo& c) { return c.id == id; });
    };
    std::vector<std::pair<QString, qint64>> used;
    // Counts may name categories that are no longer loaded. They are dropped here, which is what
    // allows find(id) to be dereferenced below without a check.
    for (const auto& [id, count] : categoryUse)
        if (count >= 2 && find(id) != categories.end())
            used.emplace_back(id, count);
    // The sort has to be stable: categoryUse is in the order of first use, and equal counts are
    // meant to keep it.
    std::stable_sort(used.begin(), used.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    std::vector<CategoryInfo> pinned;
    QSet<QString> taken;
    for (const auto& [id, count] : used) {
        if (pinned.size() == kMax)
            return pinned;
        pinned.push_back(*find(id));
        taken.insert(id);
    }
    for (const CategoryInfo& c : categories) {
        if (pinned.size() >= kMax)
            break;
        if (taken.contains(c.id))
            continue;
        // Built-in connectors do not count, since they say nothing about what the user chose to
        // connect.
        const bool connected = std::any_of(c.connectors.begin(), c.connectors.end(),
                                           [](const ConnectorInfo& k) { return k.connected && !k.builtin(); });
        if (connected) {
            pinned.push_back(c);
            taken.insert(c.id);
        }
    }
    return pinned;
}
