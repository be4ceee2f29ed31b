// line_list.cpp - the text forms shared by every line list, and the owned, optionally sorted list.
#include "host/line_list.h"

#include <algorithm>
#include <numeric>

#include "host/line_collation.h"
#include "platform/codepage.h"

namespace {

// The list's own messages (UTF-8 here, CP932 once converted).
constexpr std::string_view kIndexOutOfRangeText = "リストのインデックスが範囲を超えています (";
constexpr std::string_view kSortedListText = "ソートされる文字列リストに対しては許されない動作です";

// Converts the UTF-8 message on first use and keeps it in the caller's cache. An empty cache
// counts as not yet converted, so a conversion that gives empty text is redone on every call.
const std::string& Cp932Text(std::string_view utf8, std::string& cache)
{
    if (cache.empty())
        cache = Utf8ToCp932(utf8);
    return cache;
}

constexpr std::string_view kLineBreak = "\r\n";
constexpr char kQuote = '"';
constexpr char kComma = ',';

// Bytes 0x01..0x20: what CommaText skips between items and quotes inside one.
bool IsBlankByte(unsigned char c) { return c >= 0x01 && c <= 0x20; }

// True when SetCommaText could not read the line back as one unquoted item: a blank would end it,
// a comma would split it, and a quote would open a quoted item.
bool NeedsQuotes(std::string_view line)
{
    for (unsigned char c : line)
        if (IsBlankByte(c) || c == kQuote || c == kComma)
            return true;
    return false;
}

// Doubles each inner quote, so a"b is written as "a""b".
void AppendQuoted(std::string& out, std::string_view line)
{
    out.push_back(kQuote);
    for (char c : line) {
        if (c == kQuote)
            out.push_back(kQuote);
        out.push_back(c);
    }
    out.push_back(kQuote);
}

} // namespace

EStringListError EStringListError::IndexOutOfRange(int32_t index)
{
    // Each thread keeps its own converted text. The index is appended on every call, so index -1
    // gives the message followed by "(-1)".
    thread_local std::string text;
    std::string message = Cp932Text(kIndexOutOfRangeText, text);
    message += std::to_string(index);
    message.push_back(')');
    return EStringListError(message);
}

EStringListError EStringListError::SortedListOperation()
{
    thread_local std::string text;
    return EStringListError(Cp932Text(kSortedListText, text));
}

// ---- TLineList ----

void TLineList::CheckIndex(int32_t index, int32_t limit)
{
    if (index < 0 || index >= limit)
        throw EStringListError::IndexOutOfRange(index);
}

// Appends through Insert at Count, so a list that implements only the primitives gets Add for
// free.
int32_t TLineList::Add(std::string_view line)
{
    int32_t index = Count();
    Insert(index, line);
    return index;
}

int32_t TLineList::IndexOf(std::string_view line) const
{
    // Matches by sort key, so lines that differ only in case are equal. Every call computes the
    // key of each line again.
    std::string key = LineSortKey(line);
    int32_t count = Count();
    for (int32_t i = 0; i < count; ++i)
        if (LineSortKey(Get(i)) == key)
            return i;
    return -1;
}

std::string TLineList::Text() const
{
    std::string out;
    int32_t count = Count();
    for (int32_t i = 0; i < count; ++i) {
        out += Get(i);
        out += kLineBreak;
    }
    return out;
}

void TLineList::SetText(std::string_view text)
{
    // One update bracket covers the Clear and every Add, so listeners hear about the change once.
    TLineListUpdate update(*this);
    Clear();
    size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    size_t at = 0;
    // For example, "a\r\n\rb" gives "a", "" and "b". A final break leaves at equal to the text
    // size, so no empty last line is added.
    while (at < text.size()) {
        size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string_view::npos)
            stop = text.size();
        Add(text.substr(at, stop - at));
        at = stop;
        // CR LF is consumed as one break, while LF CR counts as two breaks.
        if (at < text.size() && text[at] == '\r')
            ++at;
        if (at < text.size() && text[at] == '\n')
            ++at;
    }
}

std::string TLineList::CommaText() const
{
    int32_t count = Count();
    // A single empty line would otherwise give empty text, and SetCommaText reads that as no
    // lines. Two quotes read back as one empty line.
    if (count == 1) {
        std::string only = Get(0);
        if (only.empty())
            return std::string(2, kQuote);
    }
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            out.push_back(kComma);
        std::string line = Get(i);
        if (NeedsQuotes(line))
            AppendQuoted(out, line);
        else
            out += line;
    }
    return out;
}

void TLineList::SetCommaText(std::string_view text)
{
    TLineListUpdate update(*this);
    Clear();
    // A NUL byte ends the text, as it ends every item.
    size_t end = text.find('\0');
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    size_t n = text.size();
    size_t p = 0;
    auto skip_blanks = [&] {
        while (p < n && IsBlankByte(static_cast<unsigned char>(text[p])))
            ++p;
    };
    skip_blanks();
    while (p < n) {
        std::string item;
        // If the closing quote is missing, the item takes the rest of the text.
        if (text[p] == kQuote) {
            ++p;
            while (p < n) {
                if (text[p] == kQuote) {
                    if (p + 1 < n && text[p + 1] == kQuote) {
                        item.push_back(kQuote);
                        p += 2;
                        continue;
                    }
                    ++p; // the closing quote
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            size_t start = p;
            // An unquoted item stops at a blank or a comma. A comma right after another comma
            // therefore gives an empty item, so "a,,b" reads as "a", "" and "b".
            while (p < n && static_cast<unsigned char>(text[p]) > 0x20 && text[p] != kComma)
                ++p;
            item.assign(text.substr(start, p - start));
        }
        Add(item);
        skip_blanks();
        if (p < n && text[p] == kComma) {
            // Without this, "a," would read as the single item "a", because the loop ends once p
            // reaches n.
            if (p + 1 == n)
                Add(std::string_view());
            ++p;
            skip_blanks();
        }
    }
}

// ---- TStringList ----

const std::string& TStringList::TLine::SortKey() const
{
    // Key and HasKey are mutable, so const lookups can fill the cache.
    if (!HasKey) {
        Key = LineSortKey(Text);
        HasKey = true;
    }
    return Key;
}

std::string TStringList::Get(int32_t index) const
{
    CheckIndex(index, Count());
    return m_Lines[static_cast<size_t>(index)]->Text;
}

void TStringList::Put(int32_t index, std::string_view line)
{
    if (m_Sorted)
        throw EStringListError::SortedListOperation();
    CheckIndex(index, Count());
    TLine& entry = *m_Lines[static_cast<size_t>(index)];
    entry.Text.assign(line);
    // Clearing the cached key makes the next comparison compute it from the new text.
    entry.Key.clear();
    entry.HasKey = false;
}

void TStringList::Insert(int32_t index, std::string_view line)
{
    if (m_Sorted)
        throw EStringListError::SortedListOperation();
    CheckIndex(index, Count() + 1);
    InsertLine(index, std::make_unique<TLine>(line));
}

void TStringList::Delete(int32_t index)
{
    CheckIndex(index, Count());
    // The line is freed when gone leaves scope, after its pointer has left the vector.
    std::unique_ptr<TLine> gone(m_Lines[static_cast<size_t>(index)]);
    m_Lines.erase(m_Lines.begin() + index);
}

void TStringList::Clear()
{
    // The vector is emptied before the lines are deleted, so the list never holds a freed pointer.
    std::vector<TLine*> lines;
    lines.swap(m_Lines);
    for (TLine* line : lines)
        delete line;
}

void TStringList::InsertLine(int32_t index, std::unique_ptr<TLine> line)
{
    // The pointer is released only after the insert succeeds, so a throwing insert still frees the
    // line.
    m_Lines.insert(m_Lines.begin() + index, line.get());
    line.release();
}

int32_t TStringList::LowerBound(const std::string& key) const
{
    auto it = std::lower_bound(m_Lines.begin(), m_Lines.end(), key,
                               [](const TLine* line, const std::string& k) { return line->SortKey() < k; });
    return static_cast<int32_t>(it - m_Lines.begin());
}

int32_t TStringList::Add(std::string_view line)
{
    if (!m_Sorted) {
        InsertLine(Count(), std::make_unique<TLine>(line));
        return Count() - 1;
    }
    std::string key = LineSortKey(line);
    int32_t at = LowerBound(key);
    // A line equal under the collation is already present, so nothing is added and the existing
    // index is returned.
    if (at < Count() && m_Lines[static_cast<size_t>(at)]->SortKey() == key)
        return at;
    auto entry = std::make_unique<TLine>(line);
    // The key computed for the search is reused, so it is not computed again.
    entry->Key = std::move(key);
    entry->HasKey = true;
    InsertLine(at, std::move(entry));
    return at;
}

int32_t TStringList::IndexOf(std::string_view line) const
{
    std::string key = LineSortKey(line);
    if (m_Sorted) {
        int32_t at = LowerBound(key);
        return at < Count() && m_Lines[static_cast<size_t>(at)]->SortKey() == key ? at : -1;
    }
    for (size_t i = 0; i < m_Lines.size(); ++i)
        if (m_Lines[i]->SortKey() == key)
            return static_cast<int32_t>(i);
    return -1;
}

void TStringList::SetSorted(bool sorted)
{
    // Sort runs before m_Sorted is set, because Sort returns at once for a list that is already
    // sorted.
    if (sorted && !m_Sorted)
        Sort();
    m_Sorted = sorted;
}

void TStringList::Sort()
{
    if (m_Sorted || m_Lines.size() < 2)
        return;
    // Every key is computed up front, so the comparator only reads cached keys.
    for (const TLine* line : m_Lines)
        line->SortKey();
    // std::sort is not stable, so equal lines may swap places.
    std::sort(m_Lines.begin(), m_Lines.end(), [](const TLine* a, const TLine* b) { return a->SortKey() < b->SortKey(); });
}
