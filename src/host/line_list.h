// line_list.h - TLineList, the ordered list of text lines behind every Strings object, and TStringList, the list
// a Strings object owns.
//
// A Strings object either owns its lines (a TStringList, made with the object and freed with it) or is only a view
// onto lines that live elsewhere: a control's items, a memo's lines. Both are reached through TLineList, so the
// script class never knows which it has. A list that wraps someone else's lines implements the handful of
// primitives (Count, Get, Put, Insert, Delete, Clear) and inherits the rest; it overrides Text, CommaText or
// IndexOf only where the lines it wraps answer them their own way (a memo gives its control's text, say).
//
// Lines are CP932 byte strings and may hold any byte, NUL included. Indexes are 0-based. The list checks its own
// indexes: an index outside the list, and an insertion into a sorted list, raise EStringListError, a platform
// error that scripts cannot catch (it ends the run, as the list's own failures do). Callers that expose indexes to
// scripts as catchable errors check them first.
//
// The text forms. Text: every line followed by CR LF. Setting it splits at CR LF, a lone CR or a lone LF; a final
// line break makes no empty last line, and a NUL byte ends the text. CommaText: the lines joined with ",", a line
// holding a byte 0x01..0x20, a double quote or a comma written between double quotes (inner quotes doubled); a
// single empty line reads as two double quotes. Setting it reads quoted items (doubled quotes stand for one) and
// unquoted ones (up to the next byte 0x00..0x20 or ","); blanks separate items as commas do, and a comma that ends
// the text adds a last empty item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

// A failure of a line list itself: an index outside it, or an operation a sorted list does not allow.
class EStringListError : public EPlatformError
{
public:
    using EPlatformError::EPlatformError;
    // "the index is out of range (index)", in the message table's words.
    static EStringListError IndexOutOfRange(int32_t index);
    static EStringListError SortedListOperation();
};

class TLineList
{
public:
    virtual ~TLineList() = default;

    // ---- Primitives ----
    virtual int32_t Count() const = 0;
    virtual std::string Get(int32_t index) const = 0;
    virtual void Put(int32_t index, std::string_view line) = 0;
    // Inserts before index (0 .. Count).
    virtual void Insert(int32_t index, std::string_view line) = 0;
    virtual void Delete(int32_t index) = 0;
    virtual void Clear() = 0;

    // ---- Built on the primitives ----
    // Appends the line (a sorted list puts it at its place); gives its index.
    virtual int32_t Add(std::string_view line);
    // The index of the first line equal to line under the line collation (line_collation.h), or -1.
    virtual int32_t IndexOf(std::string_view line) const;
    virtual bool IsSorted() const { return false; }
    virtual std::string Text() const;
    virtual void SetText(std::string_view text);
    virtual std::string CommaText() const;
    virtual void SetCommaText(std::string_view text);
    // A series of changes that listeners (a control showing the lines) hear about once, at the end. Calls nest.
    virtual void BeginUpdate() {}
    virtual void EndUpdate() {}

protected:
    // Raises the index error unless 0 <= index < limit.
    static void CheckIndex(int32_t index, int32_t limit);
};

// Holds a BeginUpdate ... EndUpdate for a scope.
class TLineListUpdate
{
public:
    explicit TLineListUpdate(TLineList& list) : m_List(list) { m_List.BeginUpdate(); }
    ~TLineListUpdate() { m_List.EndUpdate(); }
    TLineListUpdate(const TLineListUpdate&) = delete;
    TLineListUpdate& operator=(const TLineListUpdate&) = delete;

private:
    TLineList& m_List;
};

// The owned list. Unsorted it keeps any lines, duplicates included, in the order given. Sorted it keeps them in
// ascending collation order: Add puts a line at its place, or adds nothing and gives the index of the equal line
// already there; IndexOf is a binary search; Put and Insert are refused. Each line's sort key is computed the
// first time a comparison needs it and kept until the line changes.
class TStringList : public TLineList
{
public:
    TStringList() = default;
    ~TStringList() override { Clear(); }
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    int32_t Count() const override { return static_cast<int32_t>(m_Lines.size()); }
    std::string Get(int32_t index) const override;
    void Put(int32_t index, std::string_view line) override;
    void Insert(int32_t index, std::string_view line) override;
    void Delete(int32_t index) override;
    void Clear() override;
    int32_t Add(std::string_view line) override;
    int32_t IndexOf(std::string_view line) const override;
    bool IsSorted() const override { return m_Sorted; }

    // Setting true sorts the lines and keeps them sorted; setting false keeps the order and stops sorting.
    void SetSorted(bool sorted);
    // Sorts the lines (equal lines may change places); nothing happens to a sorted list or one of fewer than two.
    void Sort();

private:
    struct TLine {
        explicit TLine(std::string_view text) : Text(text) {}
        std::string Text;
        mutable std::string Key;
        mutable bool HasKey = false;
        const std::string& SortKey() const;
    };
    // The first index whose line does not come before the key (binary search of a sorted list).
    int32_t LowerBound(const std::string& key) const;

    // Owned; each line lives apart, so that inserting into a long list moves plain pointers (one memmove), not
    // texts.
    std::vector<TLine*> m_Lines;
    // Puts a new line at index, owned by the list.
    void InsertLine(int32_t index, std::unique_ptr<TLine> line);
    bool m_Sorted = false;
};
