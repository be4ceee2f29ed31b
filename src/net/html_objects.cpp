// html_objects.cpp - the script classes "HtmlParser" and "HtmlTag": methods, properties, subscripts, page files.
#include "net/html_objects.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/args.h"
#include "core/base_engine.h"
#include "core/errors.h"
#include "core/value_list.h"
#include "platform/codepage.h"

namespace {

// Fixed texts.
constexpr const char* kFileError = "EFileError";
constexpr const char* kReadError = "read error: ";
constexpr std::string_view kLineBreak = "\r\n";

constexpr TJMethodEntry<TJHtmlParserObject> kParserMethods[] = {
    {"clear", &TJHtmlParserObject::M_clear},
    {"parse", &TJHtmlParserObject::M_parse},
    {"parseFile", &TJHtmlParserObject::M_parseFile},
};

constexpr TJPropertyEntry kParserProperties[] = {
    StringProperty<&TJHtmlParserObject::Html>("html"),
    StringProperty<&TJHtmlParserObject::Text>("text"),
    IntProperty<&TJHtmlParserObject::GetLength>("count"),
    IntProperty<&TJHtmlParserObject::GetLength>("length"),
};

constexpr TJMethodEntry<TJHtmlTagObject> kTagMethods[] = {
    {"getKeys", &TJHtmlTagObject::M_getKeys},
};

constexpr TJPropertyEntry kTagProperties[] = {
    StringProperty<&TJHtmlTagObject::Name>("name"),
};

// A large buffer about to be filled is first touched page by page: where the system offers large pages on request,
// asking for them saves most of those faults. Only the whole large pages inside the buffer are marked, so memory
// that is reserved and never written still costs nothing beyond the last large page touched.
void AskForLargePages(void* data, size_t size)
{
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    auto begin = (reinterpret_cast<uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
    auto end = (reinterpret_cast<uintptr_t>(data) + size) & ~(kLargePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE); // a refusal changes nothing
}

// Turns read bytes into lines of text as they come: a line ends at CR LF, a lone CR or a lone LF, and the text
// ends at its first NUL; every line gets CR LF. The breaks are found with memchr and the text between them is
// appended in whole pieces, so the page is written once, straight from the bytes read.
class TPageLines
{
public:
    explicit TPageLines(std::string& page) : m_Page(page) {}

    // The bytes in the order read; those after the first NUL are dropped.
    void Add(const char* p, size_t n)
    {
        if (m_Ended || n == 0)
            return;
        const char* end = p + n;
        if (const void* nul = std::memchr(p, '\0', n)) {
            end = static_cast<const char*>(nul);
            m_Ended = true;
        }
        m_Length += static_cast<size_t>(end - p);
        if (m_PendingCr && p < end) { // a CR that ended the previous piece: a CR LF, or a lone CR
            m_PendingCr = false;
            m_Page += kLineBreak;
            if (*p == '\n')
                ++p;
        }
        auto find = [end](const char* from, char c) {
            const void* at = std::memchr(from, c, static_cast<size_t>(end - from));
            return at ? static_cast<const char*>(at) : end;
        };
        const char* lf = find(p, '\n');
        const char* cr = find(p, '\r');
        while (p < end) {
            if (lf < p)
                lf = find(p, '\n');
            if (cr < p)
                cr = find(p, '\r');
            const char* at = std::min(lf, cr);
            m_Page.append(p, static_cast<size_t>(at - p));
            if (at == end)
                break;
            if (at == cr && cr + 1 == end) {
                m_PendingCr = true; // the next piece tells whether an LF follows
                break;
            }
            m_Page += kLineBreak;
            p = at + 1;
            if (at == cr && *p == '\n')
                ++p;
        }
    }
    // Ends the last line. The length of the text read (up to the NUL), before its line breaks were changed.
    size_t Finish()
    {
        if (m_PendingCr || (!m_Page.empty() && !m_Page.ends_with(kLineBreak)))
            m_Page += kLineBreak;
        m_PendingCr = false;
        return m_Length;
    }

private:
    std::string& m_Page;
    size_t m_Length = 0;
    bool m_PendingCr = false;
    bool m_Ended = false;
};

// Reads a whole file as lines of text (TPageLines). The page is reserved for the worst case (every byte a lone line
// break) before reading, so it is never moved; what is reserved and never written costs no memory. False when the
// file cannot be opened or read.
bool ReadPageLines(const std::string& native_path, std::string& page)
{
    int fd = open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    page.clear();
    if (static_cast<uint64_t>(st.st_size) > THtmlParser::kMaxSource) {
        close(fd);
        return false;
    }
    if (st.st_size > 0) {
        page.reserve(2 * static_cast<size_t>(st.st_size) + kLineBreak.size());
        AskForLargePages(page.data(), page.capacity());
    }
    TPageLines lines(page);
    size_t total = 0;
    char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        total += static_cast<size_t>(n);
        if (total > THtmlParser::kMaxSource) { // a device or a file that keeps growing
            close(fd);
            return false;
        }
        lines.Add(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return lines.Finish() <= THtmlParser::kMaxSource / 2;
}

// The position a subscript names: plain decimal digits, the form loops give, are read here; anything else takes
// the platform's full conversion.
bool ItemIndex(std::string_view name, int32_t& index)
{
    if (name.empty() || name.size() > 9)
        return ParseIntegerText(name, index);
    int32_t value = 0;
    for (char c : name) {
        if (c < '0' || c > '9')
            return ParseIntegerText(name, index);
        value = value * 10 + (c - '0');
    }
    index = value;
    return true;
}

} // namespace

// ---- HtmlTag ----

TJHtmlTagObject::TJHtmlTagObject(TJBaseEngine* engine) : TJObject(engine)
{
    static const THashKey class_name("HtmlTag", false);
    SetScriptClassName(class_name);
}

TJHtmlTagObject::~TJHtmlTagObject() { Detach(); }

TJHtmlTagObject* TJHtmlTagObject::FromParser(TJHtmlParserObject& parser, int32_t index)
{
    auto* tag = NewObject<TJHtmlTagObject>(parser.Engine(), true);
    tag->m_Parser = &parser;
    tag->m_Index = index;
    tag->m_NextView = parser.m_Views;
    if (parser.m_Views)
        parser.m_Views->m_PrevView = tag;
    parser.m_Views = tag;
    return tag;
}

void TJHtmlTagObject::Detach()
{
    if (!m_Parser)
        return;
    if (m_PrevView)
        m_PrevView->m_NextView = m_NextView;
    else
        m_Parser->m_Views = m_NextView;
    if (m_NextView)
        m_NextView->m_PrevView = m_PrevView;
    m_Parser = nullptr;
    m_PrevView = m_NextView = nullptr;
}

std::string_view TJHtmlTagObject::Name() const
{
    return m_Parser ? m_Parser->m_Scanner.TagName(m_Index) : std::string_view(m_Name);
}

void TJHtmlTagObject::Materialize()
{
    TJHtmlParserObject* parser = m_Parser;
    if (!parser)
        return;
    m_Name.assign(parser->m_Scanner.TagName(m_Index));
    Detach();
    parser->m_Scanner.ForEachAttribute(m_Index, [this](std::string_view name, std::string_view value) {
        SetMemberDirect(name, TJValue::String(std::string(value)));
    });
}

template <class F>
void TJHtmlTagObject::ForEachViewPosition(F&& visit) const
{
    // A tag has few attributes: an insertion sort by the place of each name in a member table's order, the
    // attribute's position riding in the low half of each key (the names of a tag differ, so the ranks do too).
    TJHtmlParserObject& parser = *m_Parser;
    const THtmlParser& scanner = parser.m_Scanner;
    std::vector<uint64_t>& order = parser.m_ViewOrder;
    order.clear();
    uint32_t attribute = 0;
    scanner.ForEachAttributeId(m_Index, [&](uint32_t id, std::string_view) {
        uint64_t item = (uint64_t{parser.NameRank(id)} << 32) | attribute++;
        order.push_back(item);
        size_t at = order.size() - 1;
        for (; at > 0 && order[at - 1] > item; --at)
            order[at] = order[at - 1];
        order[at] = item;
    });
    for (uint64_t item : order) {
        auto position = static_cast<uint32_t>(item);
        visit(scanner.AttributeNameId(m_Index, position), position);
    }
}

template <class F>
void TJHtmlTagObject::ForEachViewAttribute(F&& visit) const
{
    const THtmlParser& scanner = m_Parser->m_Scanner;
    ForEachViewPosition([&](uint32_t, uint32_t position) {
        visit(scanner.AttributeName(m_Index, position), scanner.AttributeValue(m_Index, position));
    });
}

const TJMethodTable* TJHtmlTagObject::MethodTable() const
{
    static const TJMethodTable table(kTagMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJHtmlTagObject::PublishedProperties() const
{
    static const TJPropertyTable table(kTagProperties, TJObject::PublishedProperties());
    return &table;
}

bool TJHtmlTagObject::GetValue(std::string_view name, TJValue& value, TJValueList* extra)
{
    if (m_Parser) {
        // The published name first, then the attributes, as the member table would be searched.
        const TJPropertyEntry* e = PublishedProperties()->Find(name);
        if (e && e->Get && e->Get(*this, value))
            return true;
        if (std::optional<std::string_view> text = m_Parser->m_Scanner.FindAttribute(m_Index, name)) {
            value.SetString(std::string(*text));
            return true;
        }
    }
    return TJObject::GetValue(name, value, extra);
}

bool TJHtmlTagObject::SetValue(std::string_view name, const TJValue& value, TJValueList* extra)
{
    Materialize();
    return TJObject::SetValue(name, value, extra);
}

void TJHtmlTagObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    if (!subscript)
        return;
    Materialize();
    TJObject::SetMember(name, value, extra, subscript);
}

bool TJHtmlTagObject::HasKey(std::string_view name)
{
    if (m_Parser && (IsPublishedName(name) || m_Parser->m_Scanner.FindAttribute(m_Index, name)))
        return true;
    return TJObject::HasKey(name);
}

bool TJHtmlTagObject::RemoveKey(std::string_view name)
{
    Materialize();
    return TJObject::RemoveKey(name);
}

void TJHtmlTagObject::ClearMembers()
{
    if (m_Parser)
        m_Name.assign(m_Parser->m_Scanner.TagName(m_Index));
    Detach(); // the attributes go with the other members
    TJObject::ClearMembers();
}

void TJHtmlTagObject::GetPropertyNames(std::vector<std::string>& list)
{
    if (!m_Parser) {
        TJObject::GetPropertyNames(list);
        return;
    }
    const auto& published = PublishedNames();
    list.reserve(list.size() + static_cast<size_t>(m_Parser->m_Scanner.AttributeCount(m_Index)) + published.size());
    ForEachViewAttribute([&list](std::string_view name, std::string_view) { list.emplace_back(name); });
    list.insert(list.end(), published.begin(), published.end());
}

void TJHtmlTagObject::GetPropertyKeys(std::vector<TJValue>& keys)
{
    if (!m_Parser) {
        TJObject::GetPropertyKeys(keys);
        return;
    }
    // Most tags have no attribute or one: those need no ordering.
    TJHtmlParserObject& parser = *m_Parser;
    const THtmlParser& scanner = parser.m_Scanner;
    int32_t count = scanner.AttributeCount(m_Index);
    if (count == 1)
        keys.push_back(parser.NameKey(scanner.AttributeNameId(m_Index, 0)));
    else if (count > 1)
        ForEachViewPosition([&](uint32_t id, uint32_t) { keys.push_back(parser.NameKey(id)); });
    const std::vector<TJValue>& published = parser.TagPublishedKeys(*this);
    keys.insert(keys.end(), published.begin(), published.end());
}

void TJHtmlTagObject::M_getKeys(TJValueList* args, TJValue& result)
{
    Materialize(); // the key list reads the member table itself
    TJObject::M_getKeys(args, result);
}

std::string TJHtmlTagObject::ToString(const TJValue*)
{
    // The attributes are the data members, each with its own value: the published name is the tag's and is
    // written first, even when an attribute is called "name" too.
    std::string attributes;
    auto add = [&attributes](std::string_view name, std::string_view text) {
        attributes += name;
        if (!text.empty()) {
            attributes += "=\"";
            attributes += text;
            attributes += '"';
        }
        attributes += ' ';
    };
    if (m_Parser) {
        ForEachViewAttribute(add);
    } else {
        std::vector<std::string> names;
        Members().KeysByKind(names, 0, KindBit(vtFunction));
        TJValue value;
        for (const std::string& name : names)
            if (Members().GetValue(name, value))
                add(name, ValueToString(value));
    }
    while (!attributes.empty() && attributes.back() == ' ')
        attributes.pop_back();
    std::string out = "<";
    out += Name();
    out += ' ';
    out += attributes;
    out += '>';
    return out;
}

// ---- HtmlParser ----

TJHtmlParserObject::TJHtmlParserObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("HtmlParser"); }

TJHtmlParserObject::~TJHtmlParserObject() { MaterializeViews(); }

void TJHtmlParserObject::MaterializeViews()
{
    while (TJHtmlTagObject* tag = m_Views) {
        if (tag->IsDying()) { // on its way out: its attributes are read no more
            tag->m_Name.assign(m_Scanner.TagName(tag->m_Index));
            tag->Detach();
        }
        else
            tag->Materialize();
    }
    m_NameRanks.clear();
    m_NameKeys.clear(); // the next page numbers its names anew
}

const std::vector<TJValue>& TJHtmlParserObject::TagPublishedKeys(const TJHtmlTagObject& tag)
{
    if (m_PublishedKeys.empty())
        for (const std::string& name : tag.PublishedNames())
            m_PublishedKeys.push_back(TJValue::String(name));
    return m_PublishedKeys;
}

void TJHtmlParserObject::RankNames()
{
    // A member table lists its keys by bucket of the name's hash, then in collation order.
    struct TName {
        uint32_t Bucket;
        uint32_t Id;
        std::string_view Text;
    };
    std::vector<TName> names;
    names.reserve(m_Scanner.NameCount());
    for (uint32_t n = 0; n < m_Scanner.NameCount(); ++n) {
        std::string_view text = m_Scanner.NameText(n);
        names.push_back(TName{HashKeyText(text, false) % kMemberBuckets, n, text});
    }
    std::sort(names.begin(), names.end(), [](const TName& a, const TName& b) {
        return a.Bucket != b.Bucket ? a.Bucket < b.Bucket : CollateKeys(a.Text, b.Text, false) < 0;
    });
    m_NameRanks.assign(names.size(), 0);
    for (uint32_t rank = 0; rank < names.size(); ++rank)
        m_NameRanks[names[rank].Id] = rank;
}

void TJHtmlParserObject::Construct(TJValueList* args)
{
    if (HasArg(args, 0))
        Parse(ArgString(args, 0));
}

const TJMethodTable* TJHtmlParserObject::MethodTable() const
{
    static const TJMethodTable table(kParserMethods, TJObject::MethodTable());
    return &table;
}

const TJPropertyTable* TJHtmlParserObject::PublishedProperties() const
{
    static const TJPropertyTable table(kParserProperties, TJObject::PublishedProperties());
    return &table;
}

void TJHtmlParserObject::Parse(std::string text)
{
    if (text.size() > THtmlParser::kMaxSource)
        throw ERangeError();
    MaterializeViews();
    m_Scanner.Parse(std::move(text));
}

void TJHtmlParserObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    int32_t index;
    if (subscript && ItemIndex(name, index)) {
        GetItem(index, value);
        return;
    }
    TJObject::GetMember(name, subscript, value, extra);
}

void TJHtmlParserObject::GetItem(int32_t index, TJValue& value)
{
    if (index < 0 || index >= m_Scanner.Count()) {
        value.SetNull();
        return;
    }
    TJHtmlTagObject* tag = TJHtmlTagObject::FromParser(*this, index);
    Engine()->KeepAsTemporary(tag);
    value.SetObject(tag);
}

std::string TJHtmlParserObject::ToString(const TJValue*) { return Html(); }

void TJHtmlParserObject::M_parse(TJValueList* args, TJValue& result)
{
    if (HasArg(args, 0))
        Parse(ArgString(args, 0));
    result.SetObject(this);
}

void TJHtmlParserObject::M_parseFile(TJValueList* args, TJValue& result)
{
    result.SetObject(this);
    if (!HasArg(args, 0))
        return;
    std::string path = ArgString(args, 0);
    std::string native = Cp932ToUtf8(path);
    struct stat st{};
    if (stat(native.c_str(), &st) != 0)
        return; // no such file: nothing changes
    // Only a regular file is read: a folder fails, and a pipe or a device could block or never end.
    std::string page;
    if (!S_ISREG(st.st_mode) || !ReadPageLines(native, page))
        RaiseScriptError(kFileError, kReadError + path);
    Parse(std::move(page));
}

void TJHtmlParserObject::M_clear(TJValueList*, TJValue& result)
{
    MaterializeViews();
    m_Scanner.Clear();
    result.SetObject(this);
}
