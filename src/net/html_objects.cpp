// html_objects.cpp - the script classes "HtmlParser" and "HtmlTag": methods, properties, subscripts, page files.
#include "net/html_objects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

constexpr TJPropertyEntry kTagProperties[] = {
    StringProperty<&TJHtmlTagObject::Name>("name"),
};

// Reads a whole file and turns it into lines of text in place: a line ends at CR LF, a lone CR or a lone LF, and
// the text ends at its first NUL; every line, the last included, gets CR LF. The buffer is reserved for the worst
// case (every byte a lone line break) before reading, so the page is never copied; what is reserved and never
// written costs no memory. False when the file cannot be opened or read.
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
    if (st.st_size > 0)
        page.reserve(2 * static_cast<size_t>(st.st_size) + kLineBreak.size());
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
        page.append(chunk, static_cast<size_t>(n));
        if (page.size() > THtmlParser::kMaxSource) { // a device or a file that keeps growing
            close(fd);
            return false;
        }
    }
    close(fd);

    if (size_t nul = page.find('\0'); nul != std::string::npos)
        page.resize(nul);
    size_t length = page.size();
    if (length == 0)
        return true;
    if (page.size() > THtmlParser::kMaxSource / 2)
        return false;
    // The bytes each line break gains: a lone CR or LF becomes two; the last line gets a break when it has none.
    size_t grown = length;
    for (size_t i = 0; i < length; ++i) {
        char c = page[i];
        if ((c == '\r' && (i + 1 == length || page[i + 1] != '\n')) || (c == '\n' && (i == 0 || page[i - 1] != '\r')))
            ++grown;
    }
    bool open_end = page[length - 1] != '\r' && page[length - 1] != '\n';
    if (open_end)
        grown += kLineBreak.size();
    if (grown == length)
        return true;
    // From the end backwards, so that nothing is overwritten before it is read.
    page.resize(grown);
    char* bytes = page.data();
    size_t w = grown;
    if (open_end) {
        bytes[--w] = '\n';
        bytes[--w] = '\r';
    }
    for (size_t r = length; r > 0;) {
        char c = bytes[--r];
        if (c == '\n') {
            if (r > 0 && bytes[r - 1] == '\r')
                --r;
            bytes[--w] = '\n';
            bytes[--w] = '\r';
        } else if (c == '\r') {
            bytes[--w] = '\n';
            bytes[--w] = '\r';
        } else {
            bytes[--w] = c;
        }
    }
    return true;
}

} // namespace

// ---- HtmlTag ----

TJHtmlTagObject::TJHtmlTagObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("HtmlTag"); }

TJHtmlTagObject* TJHtmlTagObject::FromScanner(TJBaseEngine* engine, const THtmlParser& scanner, int32_t index)
{
    auto* tag = NewObject<TJHtmlTagObject>(engine, true);
    tag->m_Name.assign(scanner.TagName(index));
    scanner.ForEachAttribute(index, [tag](std::string_view name, std::string_view value) {
        tag->SetMemberDirect(name, TJValue::String(std::string(value)));
    });
    return tag;
}

const TJPropertyTable* TJHtmlTagObject::PublishedProperties() const
{
    static const TJPropertyTable table(kTagProperties, TJObject::PublishedProperties());
    return &table;
}

void TJHtmlTagObject::SetMember(std::string_view name, const TJValue& value, TJValueList* extra, bool subscript)
{
    if (subscript)
        TJObject::SetMember(name, value, extra, subscript);
}

std::string TJHtmlTagObject::ToString(const TJValue*)
{
    // The attributes are the data members, each with its own value: the published name is the tag's and is
    // written first, even when an attribute is called "name" too.
    std::vector<std::string> names;
    Members().KeysByKind(names, 0, KindBit(vtFunction));
    std::string out = "<" + m_Name + " ";
    std::string attributes;
    TJValue value;
    for (const std::string& name : names) {
        if (!Members().GetValue(name, value))
            continue;
        std::string text = ValueToString(value);
        attributes += name;
        if (!text.empty()) {
            attributes += "=\"";
            attributes += text;
            attributes += '"';
        }
        attributes += ' ';
    }
    while (!attributes.empty() && attributes.back() == ' ')
        attributes.pop_back();
    return out + attributes + ">";
}

// ---- HtmlParser ----

TJHtmlParserObject::TJHtmlParserObject(TJBaseEngine* engine) : TJObject(engine) { SetScriptClassName("HtmlParser"); }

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
    m_Scanner.Parse(std::move(text));
}

void TJHtmlParserObject::GetMember(std::string_view name, bool subscript, TJValue& value, TJValueList* extra)
{
    int32_t index;
    if (subscript && ParseIntegerText(name, index)) {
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
    TJHtmlTagObject* tag = TJHtmlTagObject::FromScanner(Engine(), m_Scanner, index);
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
    m_Scanner.Clear();
    result.SetObject(this);
}
