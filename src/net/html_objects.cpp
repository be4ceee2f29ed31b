// html_objects.cpp - the script classes "HtmlParser" and "HtmlTag": methods, properties, subscripts, page files.
#include "net/html_objects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/args.h"
#include "core/errors.h"
#include "core/scope.h"
#include "core/value_list.h"
#include "engine/engine.h"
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

// The page as lines of text: a line ends at CR LF, a lone CR or a lone LF, and the text ends at its first NUL.
// Every line, the last included, gets CR LF.
std::string JoinPageLines(std::string_view raw)
{
    if (size_t nul = raw.find('\0'); nul != std::string_view::npos)
        raw = raw.substr(0, nul);
    size_t breaks = 0;
    for (char c : raw)
        if (c == '\r' || c == '\n')
            ++breaks;
    std::string out;
    out.reserve(raw.size() + breaks + kLineBreak.size());
    size_t i = 0;
    while (i < raw.size()) {
        size_t end = raw.find_first_of("\r\n", i);
        if (end == std::string_view::npos) {
            out.append(raw, i);
            out += kLineBreak;
            break;
        }
        out.append(raw, i, end - i);
        out += kLineBreak;
        i = end + ((raw[end] == '\r' && end + 1 < raw.size() && raw[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& native_path, std::string& bytes)
{
    int fd = open(native_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st{};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return false;
    }
    bytes.clear();
    if (st.st_size > 0)
        bytes.reserve(static_cast<size_t>(st.st_size));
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
        bytes.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// Makes a new object a temporary of the running statement, as the engine does with the results of calls, so that
// it is released at the statement's end unless something stored it.
void KeepAsTemporary(TJBaseEngine* engine, TJObject* object)
{
    auto* running = dynamic_cast<TJEngine*>(engine);
    if (!running || !running->IsRunning())
        return;
    if (TJLocalSymbolTable* scope = running->CurrentScope())
        scope->AddTemporary(object, true);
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
    m_Html = std::move(text);
    m_Scanner.Parse(m_Html);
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
    KeepAsTemporary(Engine(), tag);
    value.SetObject(tag);
}

std::string TJHtmlParserObject::ToString(const TJValue*) { return m_Html; }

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
    std::string raw;
    if (!ReadWholeFile(native, raw))
        RaiseScriptError(kFileError, kReadError + path);
    std::string page = JoinPageLines(raw);
    raw.clear();
    raw.shrink_to_fit();
    Parse(std::move(page));
}

void TJHtmlParserObject::M_clear(TJValueList*, TJValue& result)
{
    m_Scanner.Clear();
    result.SetObject(this);
}
