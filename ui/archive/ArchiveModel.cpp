#include "archive/ArchiveModel.h"

#include "app/ScreenText.h"
#include "check/Engine.h"
#include "controls/ListRoles.h"
#include "store/ArchiveView.h"

#include <QFont>
#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace brimwell::ui {

namespace {

const char* const kCaptions[ArchiveModel::ColumnCount] = {
    "", "Subject", "From", "To", "Date", "Size", "Account", "Status", "MessageID", "FullFrom"};

QString statusText(std::string_view status)
{
    // "_Clean" is shown "Clean".
    return ToScreen(status.size() > 1 && status[0] == '_' ? status.substr(1) : status);
}

bool isAscii(std::string_view text)
{
    unsigned char any = 0;
    for (char c : text)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Calls found(at) for every place in `text` where `lower` (ASCII, in lower
// case, not empty) lies, letters in any case, until found returns true;
// returns whether one did. Sixteen bytes at a time are searched for the
// first character in either case.
template <typename Found>
bool asciiPlaces(std::string_view text, const std::string& lower, Found found)
{
    if (text.size() < lower.size())
        return false;
    const char first = lower[0];
    const char firstUpper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    const std::size_t last = text.size() - lower.size();  // the last place it can start
    auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 1; k < lower.size(); ++k)
            if (lowerAscii(text[at + k]) != lower[k])
                return false;
        return found(at);
    };
    std::size_t at = 0;
#ifdef __SSE2__
    const __m128i lowerFirst = _mm_set1_epi8(first), upperFirst = _mm_set1_epi8(firstUpper);
    for (; at + 16 <= last + 1; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lowerFirst), _mm_cmpeq_epi8(bytes, upperFirst))));
        for (; hits != 0; hits &= hits - 1)
            if (matchesAt(at + static_cast<std::size_t>(__builtin_ctz(hits))))
                return true;
    }
#endif
    for (; at <= last; ++at)
        if ((text[at] == first || text[at] == firstUpper) && matchesAt(at))
            return true;
    return false;
}

// The search text as the rows' stored bytes are searched for it. Plain
// ASCII (nearly every search, and nearly every stored text) is compared as
// bytes, the case of ASCII letters ignored: that is what a case-insensitive
// search of the screen text finds when both are ASCII. Anything else is
// compared as screen text, as the window shows it.
class SearchText {
public:
    explicit SearchText(const QString& text) : text_(text)
    {
        ascii_ = true;
        for (QChar c : text)
            ascii_ = ascii_ && c.unicode() < 0x80;
        if (ascii_)
            for (QChar c : text)
                lower_ += lowerAscii(static_cast<char>(c.unicode()));
    }

    // Whether any of the fields holds the text.
    template <std::size_t N>
    bool FoundIn(const std::array<std::string_view, N>& fields) const
    {
        // Texts read from the index file lie one after the other in its
        // record, a few bytes apart: the stretch from the first to the last
        // is searched in one pass, and a place found counts when it lies
        // inside one of them.
        if (ascii_ && inOrder(fields)) {
            const char* begin = fields.front().data();
            const std::string_view stretch(begin, static_cast<std::size_t>(fields.back().end() - begin));
            if (isAscii(stretch))
                return asciiPlaces(stretch, lower_, [&](std::size_t at) {
                    const char* p = begin + at;
                    for (std::string_view f : fields)
                        if (p >= f.data() && p + lower_.size() <= f.data() + f.size())
                            return true;
                    return false;
                });
        }
        for (std::string_view f : fields)
            if (foundIn(f))
                return true;
        return false;
    }

private:
    template <std::size_t N>
    static bool inOrder(const std::array<std::string_view, N>& fields)
    {
        // Near enough that the bytes between cost less than a pass each.
        constexpr std::ptrdiff_t kNear = 64;
        for (std::size_t k = 1; k < N; ++k)
            if (fields[k].data() < fields[k - 1].data() + fields[k - 1].size()
                || fields[k].data() - (fields[k - 1].data() + fields[k - 1].size()) > kNear)
                return false;
        return true;
    }

    bool foundIn(std::string_view field) const
    {
        if (ascii_ && isAscii(field))
            return asciiPlaces(field, lower_, [](std::size_t) { return true; });
        return ToScreen(field).contains(text_, Qt::CaseInsensitive);
    }

    QString text_;
    std::string lower_;
    bool ascii_ = false;
};

}  // namespace

ArchiveModel::ArchiveModel(QObject* parent) : QAbstractTableModel(parent)
{
    SetRowFont(QFont());
}

void ArchiveModel::SetRowFont(const QFont& font)
{
    regular_ = font;
    regular_.setBold(false);
    bold_ = font;
    bold_.setBold(true);
    if (!shown_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::FontRole});
}

void ArchiveModel::Fill(std::shared_ptr<const TvxMailMessages> index, bool archiveMessages, DateTime today)
{
    beginResetModel();
    index_ = std::move(index);
    today_ = today;
    toggled_.clear();
    listed_.clear();
    listed_.reserve(index_->size());
    // The statuses were noted when the index was read: the file's pages
    // are not touched here.
    for (std::size_t i = 0; i < index_->size(); ++i)
        if (ListedInArchive(index_->StatusOf(i), archiveMessages))
            listed_.push_back(static_cast<std::uint32_t>(i));
    shown_ = search_.isEmpty() ? listed_ : matching(search_, listed_);
    endResetModel();
}

std::vector<std::uint32_t> ArchiveModel::matching(const QString& text, const std::vector<std::uint32_t>& among) const
{
    const SearchText search(text);
    std::vector<std::uint32_t> found;
    for (std::uint32_t entry : among) {
        // The texts up to the subject, in the order the index file keeps them.
        const IndexEntryView e = index_->Texts(entry, 8);
        if (search.FoundIn(std::array<std::string_view, 4>{e.Account, e.FromName, e.FullFrom, e.Subject}))
            found.push_back(entry);
    }
    return found;
}

void ArchiveModel::SetSearchText(const QString& text)
{
    if (text == search_)
        return;
    // A longer search finds among what the shorter one found: typing
    // narrows the rows already found.
    const bool narrower = !search_.isEmpty() && text.contains(search_, Qt::CaseInsensitive);
    std::vector<std::uint32_t> rows;
    if (index_)
        rows = text.isEmpty() ? listed_ : matching(text, narrower ? shown_ : listed_);
    search_ = text;
    show(std::move(rows));
}

// The rows become `rows` (entry positions in index order, as shown_), the
// rows that stay keeping their selection and focus.
void ArchiveModel::show(std::vector<std::uint32_t> rows)
{
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const std::uint32_t entry = entryOf(old.row());
        const auto at = std::lower_bound(rows.begin(), rows.end(), entry);
        after.push_back(at != rows.end() && *at == entry ? createIndex(static_cast<int>(at - rows.begin()), old.column())
                                                         : QModelIndex());
    }
    shown_ = std::move(rows);
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

std::int32_t ArchiveModel::codeOf(std::uint32_t entry) const
{
    if (const auto t = toggled_.find(entry); t != toggled_.end())
        return t->second.code;
    return index_->Values(entry).StatusCode;
}

QString ArchiveModel::statusOf(std::uint32_t entry) const
{
    if (const auto t = toggled_.find(entry); t != toggled_.end())
        return t->second.status;
    if (notSent(entry))
        return QStringLiteral("Not sent");
    return statusText(index_->StatusOf(entry));
}

bool ArchiveModel::notSent(std::uint32_t entry) const
{
    // Only a sent copy can carry the mark: the other rows' records are not read for it.
    return index_->StatusOf(entry) == kStatusSent && IsNotSent(index_->View(entry));
}

ArchiveRow ArchiveModel::Row(int row) const
{
    const std::uint32_t entry = entryOf(row);
    const IndexEntryView e = index_->View(entry);
    const bool unsent = notSent(entry);
    return {std::string(e.MessageID), codeOf(entry), statusOf(entry), unsent, unsent && e.Length > 0};
}

void ArchiveModel::SetStatus(int row, std::int32_t code, const QString& status)
{
    toggled_[entryOf(row)] = {code, status};
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int ArchiveModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ArchiveModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ArchiveModel::text(std::uint32_t entry, int column) const
{
    const IndexEntryView e = index_->View(entry);
    switch (column) {
    case Subject: return ToScreen(e.Subject);
    case From: return ToScreen(e.FromName);
    case To: return ToScreen(e.ToList.substr(0, e.ToList.find('\r')));
    case Date: {
        const std::int32_t days = ArchiveDateDays(e.DateText, today_);
        auto date = dates_.find(days);
        if (date == dates_.end())
            date = dates_.insert(days, ToScreen(Engine::ShortDateText(DateTime(days))));
        return *date;
    }
    case Size: return ToScreen(e.SizeText);
    case Account: return ToScreen(e.Account);
    case Status: return statusOf(entry);
    case MessageId: return ToScreen(e.MessageID);
    case FullFrom: return ToScreen(e.FullFrom);
    default: return {};
    }
}

QVariant ArchiveModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const std::uint32_t entry = entryOf(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return text(entry, index.column());
    case SortTextRole:
        return index.column() == Date ? QVariant(QString::number(ArchiveDateDays(index_->View(entry).DateText, today_)))
                                      : QVariant();
    case ImageIndexRole:
        return index.column() == Mark ? QVariant(codeOf(entry)) : QVariant();
    case StatusCodeRole:
        return codeOf(entry);
    case MessageIdRole:
        return ToScreen(index_->View(entry).MessageID);
    case Qt::ForegroundRole:
        return IsJunkCode(codeOf(entry)) ? QVariant(junkColor_) : QVariant(QColor(Qt::black));
    case Qt::FontRole: {
        const std::int32_t code = codeOf(entry);
        return code == kCleanUnread || code == kJunkUnread ? bold_ : regular_;
    }
    case Qt::TextAlignmentRole:
        return index.column() == Size ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
        return {};
    }
}

QVariant ArchiveModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ColumnCount)
        return {};
    return QString::fromLatin1(kCaptions[section]);
}

}  // namespace brimwell::ui
