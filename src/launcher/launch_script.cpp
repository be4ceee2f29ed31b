// launch_script.cpp - the script text of each launcher mode.
//
// The fragments are written as raw strings so that each reads exactly as it stands in the script; a script is one
// line, its fragments joined with nothing between them.
#include "launcher/launch_script.h"

#include "launcher/command_line.h"
#include "platform/codepage.h"

#include <initializer_list>

namespace {

// Collects one script from fragments and inserted values.
class TScript
{
public:
    TScript() { m_Text.reserve(2048); }

    TScript& operator<<(std::string_view fragment)
    {
        m_Text += fragment;
        return *this;
    }
    TScript& Lines(std::initializer_list<std::string_view> fragments)
    {
        for (std::string_view f : fragments)
            m_Text += f;
        return *this;
    }
    TScript& Literal(std::string_view value)
    {
        m_Text += QuoteLiteral(value);
        return *this;
    }
    std::string Take() { return std::move(m_Text); }

private:
    std::string m_Text;
};

constexpr std::string_view kNewIrvine = R"(irvine = new ActiveXObject('Irvine.Api');)";
constexpr std::string_view kNewIria = R"(irvine = new ActiveXObject('Iria.IriaApi');)";
constexpr std::string_view kNewParser = R"(a = new HtmlParser;)";

// Parses the saved page into a, and makes u the page's address, against which relative links are resolved.
void ParsePage(TScript& s, const TScriptValues& v)
{
    s << "a.parseFile(";
    s.Literal(v.target) << ");";
    s << "u = new URL(";
    s.Literal(v.page) << ");";
}

enum class TAttributes { kHref, kHrefOrSrc };

// Appends to u2 every link of the parsed page, resolved against u, each followed by CR LF.
void LinkLoop(TScript& s, TAttributes attributes)
{
    s.Lines({R"(for(i in a){)", R"(  for(ii in a[i]){)"});
    if (attributes == TAttributes::kHref)
        s << R"(    if(ii.indexOf('href',0) >= 0 ){)";
    else
        s << R"(    if( (ii.indexOf('href',0) >= 0 ) | (ii.indexOf('src',0) >= 0 )){)";
    s.Lines({
        R"(      if(a[i][ii].indexOf('://',0) >=0){)",
        R"(        u2=u2+a[i][ii]+unescape("%0d%0a");)",
        R"(      }else{)",
        R"(        u2=u2+u.expand(a[i][ii])+unescape("%0d%0a");)",
        R"(      })",
        R"(    } )",
        R"(  } )",
        R"(} )",
    });
}

// Modes "1", "4", "9", "10": one address to download, `how` being the download manager's second argument.
std::string Download(const TScriptValues& v, std::string_view how)
{
    TScript s;
    s << kNewIrvine << "u = ";
    s.Literal(v.target) << ";";
    s << "irvine.download(u," << how << ");";
    return s.Take();
}

// Modes "2", "5", "6": the links of a saved page.
template <TAttributes kAttributes, bool kImport>
std::string PageLinks(const TScriptValues& v)
{
    TScript s;
    s << kNewIrvine << kNewParser;
    ParsePage(s, v);
    s << "u2 = '';";
    LinkLoop(s, kAttributes);
    if (kImport) {
        s << "irvine.ImportLinks(u2,0);";
    } else {
        s << "irvine.AddUrlAndReferer(u2,";
        s.Literal(v.page) << ",1);";
    }
    return s.Take();
}

// Mode "1002": the page and its links to the other download manager.
std::string IriaPageLinks(const TScriptValues& v)
{
    TScript s;
    s << kNewIria << kNewParser;
    ParsePage(s, v);
    s << "u2 = ";
    s.Literal(v.page) << R"(+unescape("%0d%0a");)";
    LinkLoop(s, TAttributes::kHref);
    s << "irvine.AddUrl(u2,1);";
    return s.Take();
}

// Mode "3": the clipboard text, as a list when it holds a line break.
std::string ClipboardText(const TScriptValues&)
{
    TScript s;
    s << kNewIrvine;
    s.Lines({
        R"(clp = new Clipboard;)",
        R"(u = clp.asText;)",
        R"(if(u.indexOf(unescape("%0d")) > 0){)",
        "\t", R"(irvine.AddUrl(u,1);)",
        R"(}else if(u.indexOf(unescape("%0a")) > 0){)",
        "\t", R"(irvine.AddUrl(u,1);)",
        R"(}else{)",
        "\t", R"(irvine.Download(u,0);)",
        R"(})",
    });
    return s.Take();
}

// Mode "7": one address with a comment.
std::string AddWithComment(const TScriptValues& v)
{
    TScript s;
    s << kNewIrvine << "u = ";
    s.Literal(v.target) << ";";
    s << R"(irvine.AddIRI('Url='+u+unescape("%0d%0a")+'Comment='+)";
    s.Literal(v.comment);
    s << R"(+unescape("%0d%0a"));)";
    return s.Take();
}

// Mode "8": one address with its referrer and a comment.
std::string QueueWithComment(const TScriptValues& v)
{
    TScript s;
    s << kNewIrvine << "u = ";
    s.Literal(v.page) << ";";
    s << "u2 = ";
    s.Literal(v.target) << ";";
    s << R"(irvine.CreateQueueItem('Url='+u2+unescape("%0d%0a")+'Referer='+u+unescape("%0d%0a")+'Comment='+)";
    s.Literal(v.comment);
    s << R"(+unescape("%0d%0a"),false);)";
    return s.Take();
}

// Modes "13", "16": the addresses among the clipboard's words, mended where the first letter is missing.
template <bool kExpand>
std::string ClipboardAddresses(const TScriptValues&)
{
    TScript s;
    s.Lines({
        R"(    irvine = new ActiveXObject('Irvine.Api');)",
        R"(    clp = new Clipboard;)",
        R"(    sl= new Strings;)",
        R"(    slr=new Strings;)",
        R"(    slw1=new Strings;)",
        R"(    slw3=new Strings;)",
        R"(    u = clp.asText;)",
        R"(    u=u.toHankaku();)",
        R"(    u=u.trim();)",
        R"(      sl=u.split("\n");)",
        R"(      for(i=0;i < sl.length;i++){)",
        R"(        slw1=sl[i].split(' ');)",
        R"(        slw3.addStrings(slw1);)",
        R"(      } )",
        R"(      for(i=0;i < slw3.length;i++){)",
        R"(  slw3[i]=slw3[i].trim();)",
        R"(        w=slw3[i].substr(0,6);)",
        R"(        w=w.toLowerCase();)",
        R"(        if(w == 'ftp://'){)", R"(          slr.add(slw3[i]);)", R"(          continue;)", R"(        })",
        R"(        if(w == 'http:/'){)", R"(          slr.add(slw3[i]);)", R"(          continue;)", R"(        })",
        R"(        if(w == 'ttp://'){)", R"(          slr.add('h' + slw3[i]);)", R"(          continue;)", R"(        })",
        // Secure addresses are kept and mended as the plain ones are.
        R"(        if(w == 'https:'){)", R"(          slr.add(slw3[i]);)", R"(          continue;)", R"(        })",
        R"(        if(w == 'ttps:/'){)", R"(          slr.add('h' + slw3[i]);)", R"(          continue;)", R"(        })",
        R"(        w=w.substr(0,5);)",
        R"(        if(w == 'tp://'){)", R"(          slr.add('f' + slw3[i]);)", R"(          continue;)", R"(        })",
        R"(      })",
        R"(      w='';)",
        R"(      for(i=0;i<slr.length;i++){)",
        R"(        w=w+slr[i]+unescape("%0d%0a");)",
        R"(      })",
    });
    if (kExpand)
        s << R"(      irvine.AddUrl(irvine.ExpandUrls(w),1);)";
    else
        s << R"(      irvine.AddUrl(w,1);)";
    return s.Take();
}

// Modes "14", "15": every clipboard word with a scheme put in front.
template <bool kFtp>
std::string ClipboardWords(const TScriptValues&)
{
    TScript s;
    s << kNewIrvine;
    s.Lines({
        R"(clp = new Clipboard;)",
        R"(sl= new Strings;)", R"(slr=new Strings;)", R"(slw1=new Strings;)", R"(slw3=new Strings;)",
        R"(u = clp.asText;)",
        R"(u = u.toHankaku();)",
        R"(u = u.trim();)",
        R"(sl=u.split("\n");)",
        R"(for(i=0;i < sl.length;i++){)", R"(  slw1=sl[i].split(' ');)", R"(  slw3.addStrings(slw1);)", R"(} )",
        R"(for(i=0;i < slw3.length;i++){)",
        R"(  slw3[i]=slw3[i].trim();)",
    });
    if (kFtp)
        s << R"(  slr.add('ftp://' + slw3[i]);)";
    else
        s << R"(  slr.add('http://' + slw3[i]);)";
    s.Lines({
        R"(})",
        R"(w='';)",
        R"(for(i=0;i<slr.length;i++){)", R"(  w=w+slr[i]+unescape("%0d%0a");)", R"(})",
        R"(irvine.AddUrl(w,1);)",
    });
    return s.Take();
}

// The first lines of lofter.vbs: no error stops it, and nothing more happens when the COM object is missing.
void VbsHeader(TScript& s, std::string_view create_object_line)
{
    s << R"(vbss = new Strings;)" << R"(vbss.add('On Error Resume Next');)" << create_object_line
      << R"(vbss.add('if err = 0 then');)";
}

// The loop over the parsed page's "href" links, with `absolute` and `relative` standing for the statements that
// add the link a[i][ii] and the link resolved against the page.
void VbsLinkLoop(TScript& s, std::initializer_list<std::string_view> absolute,
                 std::initializer_list<std::string_view> relative)
{
    s.Lines({R"(for(i in a){)", R"(  for(ii in a[i]){)", R"(    if(ii.indexOf('href',0) >= 0 ){)",
             R"(      if(a[i][ii].indexOf('://',0) >=0){)"});
    s.Lines(absolute);
    s << R"(      }else{)";
    s.Lines(relative);
    s.Lines({R"(      })", R"(    } )", R"(  } )", R"(})"});
}

void SaveVbs(TScript& s, const TScriptValues& v)
{
    s << "vbss.saveToFile(";
    s.Literal(v.exe_folder + kVbsFileName) << ");";
}

// The statement that adds to vbss the VBScript line assigning the link `link` (a script expression) to the element
// of hrefs numbered by `index` (a script expression). The script itself makes the link a VBScript string: line
// breaks out, double quotes doubled.
std::string VbsLinkLine(std::string_view index, std::string_view link)
{
    std::string line = R"(        vbss.add('hrefs(' + )";
    line += index;
    line += R"( + ') ="' + )";
    line += link;
    line += R"(.split('[\r\n]').join('').split('"').join('""') + '"');)";
    return line;
}

constexpr std::string_view kLink = "a[i][ii]";
constexpr std::string_view kResolvedLink = "u.expand(a[i][ii])";

// Mode "1000": lofter.vbs hands the page and its links, each followed by "from opera", to JetCar.Netscape.
std::string JetCarVbs(const TScriptValues& v)
{
    static const std::string kAbsolute = VbsLinkLine("(j*2+1)", kLink);
    static const std::string kRelative = VbsLinkLine("(j*2+1)", kResolvedLink);
    constexpr std::string_view kFromOpera = R"(        vbss.add('hrefs(' + (j*2+2) + ') ="from opera"');)";
    constexpr std::string_view kNext = R"(        j++;)";

    TScript s;
    VbsHeader(s, R"(vbss.add('set NTIECatcher = CreateObject("JetCar.Netscape")');)");
    s << kNewParser;
    ParsePage(s, v);
    s << R"(vbss.add('hrefs(0) ='+)";
    s.Literal(VbString(v.page)) << ");";
    s << R"(j = 0;)";
    VbsLinkLoop(s, {kAbsolute, kFromOpera, kNext}, {kRelative, kFromOpera, kNext});
    s << R"(vbss.insert(3,'ReDim hrefs(' + j*2 + ')');)";
    s << R"(vbss.add(')" << "\t\t" << R"(NTIECatcher.AddUrlList hrefs');)";
    s << R"(vbss.add('end if');)";
    SaveVbs(s, v);
    return s.Take();
}

// Mode "1001": lofter.vbs hands the page's links to NTIEHelper.NTIEAddUrl.
std::string NtieVbs(const TScriptValues& v)
{
    static const std::string kAbsolute = VbsLinkLine("j", kLink);
    static const std::string kRelative = VbsLinkLine("j", kResolvedLink);
    constexpr std::string_view kNext = R"(        j++;)";

    TScript s;
    VbsHeader(s, R"(vbss.add('set NTIECatcher = CreateObject("NTIEHelper.NTIEAddUrl")');)");
    s << kNewParser;
    ParsePage(s, v);
    s << R"(j = 0;)";
    VbsLinkLoop(s, {kAbsolute, kNext}, {kRelative, kNext});
    s << R"(vbss.insert(3,'ReDim remarks(' + j + ')');)";
    s << R"(vbss.insert(3,'ReDim hrefs(' + j + ')');)";
    s << R"(vbss.add(')" << "\t\t" << R"(call NTIECatcher.AddList('+)";
    s.Literal(VbString(v.page)) << R"(+', hrefs(0), remarks(0))');)";
    s << R"(vbss.add('end if');)";
    SaveVbs(s, v);
    return s.Take();
}

// ORDER: the modes are tested in this order.
constexpr TLaunchMode kModes[] = {
    {"1", [](const TScriptValues& v) { return Download(v, "0"); }, false, false},
    {"2", PageLinks<TAttributes::kHref, false>, false, false, true},
    {"3", ClipboardText, false, false},
    {"4", [](const TScriptValues& v) { return Download(v, "1"); }, false, false},
    {"5", PageLinks<TAttributes::kHrefOrSrc, false>, false, false, true},
    {"6", PageLinks<TAttributes::kHref, true>, false, false, true},
    {"7", AddWithComment, true, false},
    {"8", QueueWithComment, true, false},
    {"9", [](const TScriptValues& v) { return Download(v, "2"); }, false, false},
    {"10", [](const TScriptValues& v) { return Download(v, "3"); }, false, false},
    {"13", ClipboardAddresses<false>, false, false},
    {"14", ClipboardWords<false>, false, false},
    {"15", ClipboardWords<true>, false, false},
    {"16", ClipboardAddresses<true>, false, false},
    {"1000", JetCarVbs, false, true, true},
    {"1001", NtieVbs, false, true, true},
    {"1002", IriaPageLinks, false, false, true},
};

}  // namespace

std::span<const TLaunchMode> LaunchModes()
{
    return kModes;
}

const TLaunchMode* FindLaunchMode(std::string_view name)
{
    for (const TLaunchMode& mode : kModes)
        if (mode.name == name)
            return &mode;
    return nullptr;
}

std::string QuoteLiteral(std::string_view value)
{
    // The lexer decodes the whole script to characters before it looks for quotes and backslashes, so the escaping
    // is done on the same characters: a byte 0x5C that is the second half of a double-byte character stays as it is.
    std::u16string chars = Cp932ToUtf16(value);
    std::u16string quoted;
    quoted.reserve(chars.size() + 8);
    quoted.push_back(u'"');
    for (char16_t c : chars) {
        if (c == u'\\' || c == u'"')
            quoted.push_back(u'\\');
        quoted.push_back(c);
    }
    quoted.push_back(u'"');
    return Utf16ToCp932(quoted);
}

std::string VbString(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 8);
    out.push_back('"');
    for (char c : value) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}
