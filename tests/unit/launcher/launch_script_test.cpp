// launch_script_test.cpp - the exact script of every launcher mode, and the two ways values are quoted.
#include "launcher/launch_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Plain values, so every expected text below reads as the script does.
const TScriptValues kValues{"http://p/", "http://t/x", "cmt", "/opt/q/"};

// Pairs a mode name with the whole text that mode's assemble must return for kValues.
struct TModeScript {
    // The key exactly as FindLaunchMode looks it up, such as "1002".
    const char* mode;
    // Fragments of the script joined with no separator, compared byte for byte.
    std::string script;
};

// Written fragment by fragment, one line each; a script is those fragments joined with nothing between them.
const TModeScript kModeScripts[] = {
    {"1",
     "irvine = new ActiveXObject('Irvine.Api');"
     "u = \"http://t/x\";"
     "irvine.download(u,0);"},
    {"4",
     "irvine = new ActiveXObject('Irvine.Api');"
     "u = \"http://t/x\";"
     "irvine.download(u,1);"},
    {"9",
     "irvine = new ActiveXObject('Irvine.Api');"
     "u = \"http://t/x\";"
     "irvine.download(u,2);"},
    {"10",
     "irvine = new ActiveXObject('Irvine.Api');"
     "u = \"http://t/x\";"
     "irvine.download(u,3);"},
    {"2",
     "irvine = new ActiveXObject('Irvine.Api');"
     "a = new HtmlParser;"
     "a.parseFile(\"http://t/x\");"
     "u = new URL(\"http://p/\");"
     "u2 = '';"
     "for(i in a){"
     "  for(ii in a[i]){"
     "    if(ii.indexOf('href',0) >= 0 ){"
     "      if(a[i][ii].indexOf('://',0) >=0){"
     "        u2=u2+a[i][ii]+unescape(\"%0d%0a\");"
     "      }else{"
     "        u2=u2+u.expand(a[i][ii])+unescape(\"%0d%0a\");"
     "      }"
     "    } "
     "  } "
     "} "
     "irvine.AddUrlAndReferer(u2,\"http://p/\",1);"},
    {"5",
     "irvine = new ActiveXObject('Irvine.Api');"
     "a = new HtmlParser;"
     "a.parseFile(\"http://t/x\");"
     "u = new URL(\"http://p/\");"
     "u2 = '';"
     "for(i in a){"
     "  for(ii in a[i]){"
     "    if( (ii.indexOf('href',0) >= 0 ) | (ii.indexOf('src',0) >= 0 )){"
     "      if(a[i][ii].indexOf('://',0) >=0){"
     "        u2=u2+a[i][ii]+unescape(\"%0d%0a\");"
     "      }else{"
     "        u2=u2+u.expand(a[i][ii])+unescape(\"%0d%0a\");"
     "      }"
     "    } "
     "  } "
     "} "
     "irvine.AddUrlAndReferer(u2,\"http://p/\",1);"},
    {"6",
     "irvine = new ActiveXObject('Irvine.Api');"
     "a = new HtmlParser;"
     "a.parseFile(\"http://t/x\");"
     "u = new URL(\"http://p/\");"
     "u2 = '';"
     "for(i in a){"
     "  for(ii in a[i]){"
     "    if(ii.indexOf('href',0) >= 0 ){"
     "      if(a[i][ii].indexOf('://',0) >=0){"
     "        u2=u2+a[i][ii]+unescape(\"%0d%0a\");"
     "      }else{"
     "        u2=u2+u.expand(a[i][ii])+unescape(\"%0d%0a\");"
     "      }"
     "    } "
     "  } "
     "} "
     "irvine.ImportLinks(u2,0);"},
    {"1002",
     "irvine = new ActiveXObject('Iria.IriaApi');"
     "a = new HtmlParser;"
     "a.parseFile(\"http://t/x\");"
     "u = new URL(\"http://p/\");"
     "u2 = \"http://p/\"+unescape(\"%0d%0a\");"
     "for(i in a){"
     "  for(ii in a[i]){"
     "    if(ii.indexOf('href',0) >= 0 ){"
     "      if(a[i][ii].indexOf('://',0) >=0){"
     "        u2=u2+a[i][ii]+unescape(\"%0d%0a\");"
     "      }else{"
     "        u2=u2+u.expand(a[i][ii])+unescape(\"%0d%0a\");"
     "      }"
     "    } "
     "  } "
     "} "
     "irvine.AddUrl(u2,1);"},
    {"3",
     "irvine = new ActiveXObject('Irvine.Api');"
     "clp = new Clipboard;"
     "u = clp.asText;"
     "if(u.indexOf(unescape(\"%0d\")) > 0){"
     "\tirvine.AddUrl(u,1);"
     "}else if(u.indexOf(unescape(\"%0a\")) > 0){"
     "\tirvine.AddUrl(u,1);"
     "}else{"
     "\tirvine.Download(u,0);"
     "}"},
    {"7",
     "irvine = new ActiveXObject('Irvine.Api');"
     "u = \"http://t/x\";"
     "irvine.AddIRI('Url='+u+unescape(\"%0d%0a\")+'Comment='+"
     "\"cmt\""
     "+unescape(\"%0d%0a\"));"},
    {"8",
     "irvine = new ActiveXObject('Irvine.Api');"
     "u = \"http://p/\";"
     "u2 = \"http://t/x\";"
     "irvine.CreateQueueItem('Url='+u2+unescape(\"%0d%0a\")+'Referer='+u+unescape(\"%0d%0a\")+'Comment='+"
     "\"cmt\""
     "+unescape(\"%0d%0a\"),false);"},
    {"13",
     "    irvine = new ActiveXObject('Irvine.Api');"
     "    clp = new Clipboard;"
     "    sl= new Strings;"
     "    slr=new Strings;"
     "    slw1=new Strings;"
     "    slw3=new Strings;"
     "    u = clp.asText;"
     "    u=u.toHankaku();"
     "    u=u.trim();"
     "      sl=u.split(\"\\n\");"
     "      for(i=0;i < sl.length;i++){"
     "        slw1=sl[i].split(' ');"
     "        slw3.addStrings(slw1);"
     "      } "
     "      for(i=0;i < slw3.length;i++){"
     "  slw3[i]=slw3[i].trim();"
     "        w=slw3[i].substr(0,6);"
     "        w=w.toLowerCase();"
     "        if(w == 'ftp://'){"
     "          slr.add(slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'http:/'){"
     "          slr.add(slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'ttp://'){"
     "          slr.add('h' + slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'https:'){"
     "          slr.add(slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'ttps:/'){"
     "          slr.add('h' + slw3[i]);"
     "          continue;"
     "        }"
     "        w=w.substr(0,5);"
     "        if(w == 'tp://'){"
     "          slr.add('f' + slw3[i]);"
     "          continue;"
     "        }"
     "      }"
     "      w='';"
     "      for(i=0;i<slr.length;i++){"
     "        w=w+slr[i]+unescape(\"%0d%0a\");"
     "      }"
     "      irvine.AddUrl(w,1);"},
    {"16",
     "    irvine = new ActiveXObject('Irvine.Api');"
     "    clp = new Clipboard;"
     "    sl= new Strings;"
     "    slr=new Strings;"
     "    slw1=new Strings;"
     "    slw3=new Strings;"
     "    u = clp.asText;"
     "    u=u.toHankaku();"
     "    u=u.trim();"
     "      sl=u.split(\"\\n\");"
     "      for(i=0;i < sl.length;i++){"
     "        slw1=sl[i].split(' ');"
     "        slw3.addStrings(slw1);"
     "      } "
     "      for(i=0;i < slw3.length;i++){"
     "  slw3[i]=slw3[i].trim();"
     "        w=slw3[i].substr(0,6);"
     "        w=w.toLowerCase();"
     "        if(w == 'ftp://'){"
     "          slr.add(slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'http:/'){"
     "          slr.add(slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'ttp://'){"
     "          slr.add('h' + slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'https:'){"
     "          slr.add(slw3[i]);"
     "          continue;"
     "        }"
     "        if(w == 'ttps:/'){"
     "          slr.add('h' + slw3[i]);"
     "          continue;"
     "        }"
     "        w=w.substr(0,5);"
     "        if(w == 'tp://'){"
     "          slr.add('f' + slw3[i]);"
     "          continue;"
     "        }"
     "      }"
     "      w='';"
     "      for(i=0;i<slr.length;i++){"
     "        w=w+slr[i]+unescape(\"%0d%0a\");"
     "      }"
     "      irvine.AddUrl(irvine.ExpandUrls(w),1);"},
    {"14",
     "irvine = new ActiveXObject('Irvine.Api');"
     "clp = new Clipboard;"
     "sl= new Strings;"
     "slr=new Strings;"
     "slw1=new Strings;"
     "slw3=new Strings;"
     "u = clp.asText;"
     "u = u.toHankaku();"
     "u = u.trim();"
     "sl=u.split(\"\\n\");"
     "for(i=0;i < sl.length;i++){"
     "  slw1=sl[i].split(' ');"
     "  slw3.addStrings(slw1);"
     "} "
     "for(i=0;i < slw3.length;i++){"
     "  slw3[i]=slw3[i].trim();"
     "  slr.add('http://' + slw3[i]);"
     "}"
     "w='';"
     "for(i=0;i<slr.length;i++){"
     "  w=w+slr[i]+unescape(\"%0d%0a\");"
     "}"
     "irvine.AddUrl(w,1);"},
    {"15",
     "irvine = new ActiveXObject('Irvine.Api');"
     "clp = new Clipboard;"
     "sl= new Strings;"
     "slr=new Strings;"
     "slw1=new Strings;"
     "slw3=new Strings;"
     "u = clp.asText;"
     "u = u.toHankaku();"
     "u = u.trim();"
     "sl=u.split(\"\\n\");"
     "for(i=0;i < sl.length;i++){"
     "  slw1=sl[i].split(' ');"
     "  slw3.addStrings(slw1);"
     "} "
     "for(i=0;i < slw3.length;i++){"
     "  slw3[i]=slw3[i].trim();"
     "  slr.add('ftp://' + slw3[i]);"
     "}"
     "w='';"
     "for(i=0;i<slr.length;i++){"
     "  w=w+slr[i]+unescape(\"%0d%0a\");"
     "}"
     "irvine.AddUrl(w,1);"},
    {"1000",
     "vbss = new Strings;"
     "vbss.add('On Error Resume Next');"
     "vbss.add('set NTIECatcher = CreateObject(\"JetCar.Netscape\")');"
     "vbss.add('if err = 0 then');"
     "a = new HtmlParser;"
     "a.parseFile(\"http://t/x\");"
     "u = new URL(\"http://p/\");"
     "vbss.add('hrefs(0) ='+\"\\\"http://p/\\\"\");"
     "j = 0;"
     "for(i in a){"
     "  for(ii in a[i]){"
     "    if(ii.indexOf('href',0) >= 0 ){"
     "      if(a[i][ii].indexOf('://',0) >=0){"
     "        vbss.add('hrefs(' + (j*2+1) + ') =\"' + a[i][ii].split('[\\r\\n]').join('').split('\"').join('\"\"') + '\"');"
     "        vbss.add('hrefs(' + (j*2+2) + ') =\"from opera\"');"
     "        j++;"
     "      }else{"
     "        vbss.add('hrefs(' + (j*2+1) + ') =\"' + u.expand(a[i][ii]).split('[\\r\\n]').join('').split('\"').join('\"\"') + '\"');"
     "        vbss.add('hrefs(' + (j*2+2) + ') =\"from opera\"');"
     "        j++;"
     "      }"
     "    } "
     "  } "
     "}"
     "vbss.insert(3,'ReDim hrefs(' + j*2 + ')');"
     "vbss.add('\t\tNTIECatcher.AddUrlList hrefs');"
     "vbss.add('end if');"
     "vbss.saveToFile(\"/opt/q/lofter.vbs\");"},
    {"1001",
     "vbss = new Strings;"
     "vbss.add('On Error Resume Next');"
     "vbss.add('set NTIECatcher = CreateObject(\"NTIEHelper.NTIEAddUrl\")');"
     "vbss.add('if err = 0 then');"
     "a = new HtmlParser;"
     "a.parseFile(\"http://t/x\");"
     "u = new URL(\"http://p/\");"
     "j = 0;"
     "for(i in a){"
     "  for(ii in a[i]){"
     "    if(ii.indexOf('href',0) >= 0 ){"
     "      if(a[i][ii].indexOf('://',0) >=0){"
     "        vbss.add('hrefs(' + j + ') =\"' + a[i][ii].split('[\\r\\n]').join('').split('\"').join('\"\"') + '\"');"
     "        j++;"
     "      }else{"
     "        vbss.add('hrefs(' + j + ') =\"' + u.expand(a[i][ii]).split('[\\r\\n]').join('').split('\"').join('\"\"') + '\"');"
     "        j++;"
     "      }"
     "    } "
     "  } "
     "}"
     "vbss.insert(3,'ReDim remarks(' + j + ')');"
     "vbss.insert(3,'ReDim hrefs(' + j + ')');"
     "vbss.add('\t\tcall NTIECatcher.AddList('+\"\\\"http://p/\\\"\"+', hrefs(0), remarks(0))');"
     "vbss.add('end if');"
     "vbss.saveToFile(\"/opt/q/lofter.vbs\");"},
};

// Each expected script is checked against its mode's assembly, and then each mode in the table
// must have an expected script.
TEST(LaunchScript, EveryModeAssemblesItsExactScript)
{
    // Names are collected in a set, so a mode written twice in kModeScripts still counts once in
    // the check below.
    std::set<std::string> covered;
    for (const TModeScript& c : kModeScripts) {
        const TLaunchMode* mode = FindLaunchMode(c.mode);
        // ASSERT rather than EXPECT, because the next line dereferences the pointer.
        ASSERT_NE(mode, nullptr) << c.mode;
        EXPECT_EQ(mode->assemble(kValues), c.script) << "mode " << c.mode;
        covered.insert(c.mode);
    }
    // No mode of the table escapes this test.
    for (const TLaunchMode& mode : LaunchModes())
        EXPECT_EQ(covered.count(std::string(mode.name)), 1u) << "mode " << mode.name << " has no expected script";
}

// The mode table has a fixed order, and each flag must be set exactly on the modes that need it.
TEST(LaunchScript, ModeTableOrderAndFlags)
{
    // Seventeen names in table order; 11 and 12 are gaps, and the 1000s come last.
    const char* const kOrder[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                  "10", "13", "14", "15", "16", "1000", "1001", "1002"};
    auto modes = LaunchModes();
    // A size mismatch stops the test here, before the index loop could read past either array.
    ASSERT_EQ(modes.size(), std::size(kOrder));
    for (size_t i = 0; i < modes.size(); ++i) {
        EXPECT_EQ(modes[i].name, kOrder[i]);
        const std::string name(modes[i].name);
        // Only modes 7 and 8 insert the comment value (the "cmt" in their expected scripts), so
        // only they ask for one.
        EXPECT_EQ(modes[i].asks_comment, name == "7" || name == "8") << name;
        // Only 1000 and 1001 end with saveToFile of lofter.vbs, so only they mark the file to be
        // opened.
        EXPECT_EQ(modes[i].opens_vbs, name == "1000" || name == "1001") << name;
    }
}

// Lookup compares whole strings: no trimming, no leading zeros and no numeric parsing, so "01" and
// " 1" miss even though "1" exists.
TEST(LaunchScript, OnlyExactModeNamesAreFound)
{
    // The empty name, 0, the gaps 11 and 12, 17 past the last small mode, 999 and 1003 on either
    // side of the 1000s, an extra digit, and a letter.
    for (const char* name : {"", "0", "01", "1 ", " 1", "11", "12", "17", "999", "1003", "10000", "a"})
        EXPECT_EQ(FindLaunchMode(name), nullptr) << '"' << name << '"';
    // Both ends of the table must still be found, so a lookup that always returned null cannot
    // pass.
    EXPECT_NE(FindLaunchMode("1"), nullptr);
    EXPECT_NE(FindLaunchMode("1002"), nullptr);
}

// QuoteLiteral wraps the value in double quotes and puts a backslash before each backslash and
// each double quote, leaving every other byte as it is.
TEST(LaunchScript, QuoteLiteralEscapesBackslashAndDoubleQuote)
{
    // One input and the exact literal expected for it.
    struct TCase {
        std::string value;
        std::string literal;
    };
    // For example, a"b becomes "a\"b" and C:\temp\new.html becomes "C:\\temp\\new.html". A 0x5C
    // that is the second byte of a two-byte character is left single, while a real backslash after
    // that character is still doubled.
    const TCase kCases[] = {
        {"", "\"\""},
        {"abc", "\"abc\""},
        {"a\"b", "\"a\\\"b\""},
        {"C:\\temp\\new.html", "\"C:\\\\temp\\\\new.html\""},
        {"'single'", "\"'single'\""},
        {"\r\n\t", "\"\r\n\t\""},                        // line breaks and tabs stand inside the literal
        {"\x83\x5C", "\"\x83\x5C\""},                     // katakana so: 0x5C is its second byte, not a backslash
        {"\x95\x5C\\", "\"\x95\x5C\\\\\""},               // hyou followed by a real backslash
    };
    // The value is streamed on failure; for the two-byte cases it may print unreadably.
    for (const TCase& c : kCases)
        EXPECT_EQ(QuoteLiteral(c.value), c.literal) << c.value;
}

// VbString wraps the value in double quotes, doubles each double quote and removes each CR and LF;
// every other byte, including backslash and single quote, passes through.
TEST(LaunchScript, VbStringDoublesQuotesAndDropsLineBreaks)
{
    struct TCase {
        std::string value;
        std::string vb;
    };
    // For example, a"b""c becomes "a""b""""c", and a CR LF, a lone CR and a lone LF all vanish, so
    // a\r\nb\rc\nd becomes "abcd".
    const TCase kCases[] = {
        {"", "\"\""},
        {"http://p/", "\"http://p/\""},
        {"a\"b\"\"c", "\"a\"\"b\"\"\"\"c\""},
        {"\"", "\"\"\"\""},
        {"a\r\nb\rc\nd", "\"abcd\""},
        {"x\\y'z", "\"x\\y'z\""},                         // backslashes and single quotes mean nothing here
        {"\x83\x5C\"", "\"\x83\x5C\"\"\""},
    };
    // Each case is checked alone, so one mismatch does not hide the others.
    for (const TCase& c : kCases)
        EXPECT_EQ(VbString(c.value), c.vb) << c.value;
}

// The page reaches the VBScript lines of "1000" and "1001" as a VBScript string inside a script literal.
TEST(LaunchScript, PageReachesVbsLinesAsVbString)
{
    // Only the page changes, so any difference from the table's script comes from the page's
    // quoting.
    TScriptValues values = kValues;
    // Quotes and a trailing CR LF exercise both of VbString's rules at once.
    values.page = "http://p/?q=\"x\"\r\n";
    const std::string jetcar = FindLaunchMode("1000")->assemble(values);
    EXPECT_NE(jetcar.find("vbss.add('hrefs(0) ='+\"\\\"http://p/?q=\\\"\\\"x\\\"\\\"\\\"\");"), std::string::npos)
        << jetcar;
    // 1001 applies the same double quoting to the page, this time as the first argument of the
    // AddList line.
    const std::string ntie = FindLaunchMode("1001")->assemble(values);
    EXPECT_NE(ntie.find("call NTIECatcher.AddList('+\"\\\"http://p/?q=\\\"\\\"x\\\"\\\"\\\"\"+', hrefs(0)"),
              std::string::npos)
        << ntie;
}

}  // namespace
