// launch_script.h - the script text of each launcher mode.
//
// Every mode's script is a fixed sequence of fragments with the launcher's values inserted between them. A value
// from outside never becomes script text of its own: it is always written as one double-quoted string literal that
// the lexer reads back as exactly that value, so no page, address, file name or comment can change what a script
// does. Texts here are engine strings (CP932).
#pragma once

#include <span>
#include <string>
#include <string_view>

// The values a script may insert.
struct TScriptValues {
    std::string page;
    std::string target;
    std::string comment;
    std::string exe_folder;  // with its trailing "/"
};

using TScriptAssembler = std::string (*)(const TScriptValues& values);

struct TLaunchMode {
    std::string_view name;      // argument 1 that selects the mode, compared exactly
    TScriptAssembler assemble;
    bool asks_comment;          // the user is asked for a comment first; a cancel runs nothing
    bool opens_vbs;             // lofter.vbs is opened afterwards, whether or not the script ran
    bool reads_page = false;    // the target is the path of a saved page that the script parses
};

// The modes in the order they are tested.
std::span<const TLaunchMode> LaunchModes();

// The mode named exactly `name`, or nullptr.
const TLaunchMode* FindLaunchMode(std::string_view name);

// `value` as a double-quoted script literal: each backslash and double quote is escaped with a backslash. Works on
// characters, so the second byte of a double-byte character is never taken for a backslash.
std::string QuoteLiteral(std::string_view value);

// `value` as a VBScript string: between double quotes, each double quote doubled, carriage returns and line feeds
// left out.
std::string VbString(std::string_view value);
