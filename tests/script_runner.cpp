// script_runner.cpp - runs every tests/scripts/**/*.qvs through the engine component and checks its annotations.
//
// A script states what it expects inline:
//   // expect: TEXT                 the next line the script prints on standard output
//   // expect error: KIND => MSG     the run reports "Exception: KIND(L) => MSG", L being this line's number
//   // expect syntax error: MSG      compiling reports "SyntaxError: Line(L) => MSG", L being this line's number
//   // expect abort                  the run reports "Abort Script(L)"
//   // result: N                     the run's result is N
//   // stdin: TEXT                   a line the script can read from standard input
//   // args: A B C                   the script's arguments (split at spaces)
//   // dialog: TEXT                  the next dialog's answer: the text entered, or the message-box button chosen
//   // dialog cancel                 the next dialog is cancelled (or closed without a choice)
//   // dialog keep                   the next dialog is confirmed unchanged (a message box's default button)
//   // skip: REASON                  the script is not run
//   // tz: ZONE                      the run's local time zone (TZ), for example Asia/Tokyo
// Dialogs never reach the terminal: every script runs with scripted dialogs, which cancel once the answers run out.
// Long outputs live in a sibling FILE.out, compared line by line instead of the expect lines.
// Script files are UTF-8; they are converted to the engine's CP932 and the output back, as qvs does.
#include "builtins/global_object.h"
#include "component/component.h"
#include "fakes/dialogs_scripted.h"
#include "fakes/zone_setting.h"
#include "platform/codepage.h"
#include "platform/system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kScriptTimeoutMs = 20000;

struct TScriptCase {
    std::string path;  // absolute
    std::string name;  // relative, for messages
};

// Test listings name the script, not the bytes of the case record.
void PrintTo(const TScriptCase& script, std::ostream* os)
{
    *os << script.name;
}

std::vector<TScriptCase> FindScripts()
{
    std::vector<TScriptCase> cases;
    fs::path root(QV_SCRIPT_DIR);
    if (!fs::exists(root))
        return cases;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".qvs")
            cases.push_back({entry.path().string(), fs::relative(entry.path(), root).string()});
    }
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return cases;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

struct TExpectations {
    std::vector<std::string> stdout_lines;
    std::vector<std::string> reports;
    std::vector<std::string> stdin_lines;
    std::vector<std::string> args;
    struct TDialogAnswer {
        bool keep = false;
        std::optional<std::string> text;
    };
    std::vector<TDialogAnswer> dialog_answers;
    bool has_result = false;
    int result = 0;
    std::string skip;
    std::string zone;
};

// Returns the text after `tag` on the line, or false when the line has no such annotation.
bool Annotation(const std::string& line, const std::string& tag, std::string& rest)
{
    size_t at = line.find("// " + tag);
    if (at == std::string::npos)
        return false;
    rest = line.substr(at + 3 + tag.size());
    if (!rest.empty() && rest[0] == ' ')
        rest.erase(0, 1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' '))
        rest.pop_back();
    return true;
}

TExpectations ParseExpectations(const std::string& source)
{
    TExpectations ex;
    std::istringstream in(source);
    std::string line, rest;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (Annotation(line, "expect error:", rest)) {
            size_t arrow = rest.find(" => ");
            std::string kind = arrow == std::string::npos ? rest : rest.substr(0, arrow);
            std::string msg = arrow == std::string::npos ? "" : rest.substr(arrow + 4);
            ex.reports.push_back("Exception: " + kind + "(" + std::to_string(number) + ") => " + msg);
        } else if (Annotation(line, "expect syntax error:", rest)) {
            ex.reports.push_back("SyntaxError: Line(" + std::to_string(number) + ") => " + rest);
        } else if (Annotation(line, "expect abort", rest)) {
            ex.reports.push_back("Abort Script(" + std::to_string(number) + ")");
        } else if (Annotation(line, "expect:", rest)) {
            ex.stdout_lines.push_back(rest);
        } else if (Annotation(line, "result:", rest)) {
            ex.has_result = true;
            ex.result = std::stoi(rest);
        } else if (Annotation(line, "stdin:", rest)) {
            ex.stdin_lines.push_back(rest);
        } else if (Annotation(line, "args:", rest)) {
            std::istringstream words(rest);
            std::string w;
            while (words >> w)
                ex.args.push_back(w);
        } else if (Annotation(line, "dialog:", rest)) {
            ex.dialog_answers.push_back({false, rest});
        } else if (Annotation(line, "dialog cancel", rest)) {
            ex.dialog_answers.push_back({false, std::nullopt});
        } else if (Annotation(line, "dialog keep", rest)) {
            ex.dialog_answers.push_back({true, std::nullopt});
        } else if (Annotation(line, "tz:", rest)) {
            ex.zone = rest;
        } else if (Annotation(line, "skip:", rest)) {
            ex.skip = rest.empty() ? "skipped" : rest;
        }
    }
    return ex;
}

std::vector<THostArg> ArgValues(const std::vector<std::string>& args)
{
    std::vector<THostArg> values;
    for (const std::string& a : args)
        values.emplace_back(Utf8ToCp932(a));
    return values;
}

class ScriptTest : public testing::TestWithParam<TScriptCase>
{
};

TEST_P(ScriptTest, Runs)
{
    const TScriptCase& script = GetParam();
    std::string source = ReadAll(script.path);
    TExpectations ex = ParseExpectations(source);
    if (!ex.skip.empty()) {
        GTEST_SKIP() << ex.skip;
    }

    std::string out_file = script.path.substr(0, script.path.size() - 4) + ".out";
    if (fs::exists(out_file))
        ex.stdout_lines = SplitLines(ReadAll(out_file));

    // Installed for this script only; the guard puts the default dialogs back however the test ends.
    TScriptedDialogs dialogs;
    for (const auto& answer : ex.dialog_answers) {
        if (answer.keep)
            dialogs.PushKeep();
        else
            dialogs.PushAnswer(answer.text ? std::optional<std::string>(Utf8ToCp932(*answer.text)) : std::nullopt);
    }

    TZoneSetting zone(ex.zone);
    std::string out, err;
    size_t stdin_next = 0;
    uint32_t started = TickCount();
    TQVS qvs;
    qvs.Services().Dialogs = &dialogs;
    qvs.SetOnStdout([&](TQuarvel&, const std::string& s) { out += Cp932ToUtf8(s); });
    qvs.SetOnStderr([&](TQuarvel&, const std::string& s) { err += Cp932ToUtf8(s); });
    qvs.SetOnStdin([&](TQuarvel&, std::string& s, bool& success, int, bool) {
        if (stdin_next < ex.stdin_lines.size()) {
            s = Utf8ToCp932(ex.stdin_lines[stdin_next++]) + "\r\n";
            success = true;
        }
    });
    qvs.SetOnStep([&](TQuarvel&, bool& abort) {
        if (TickCount() - started > kScriptTimeoutMs)
            abort = true;
    });
    qvs.SetLibraryPath({fs::path(script.path).parent_path().string()});

    int result = 0;
    if (qvs.Compile(Utf8ToCp932(source)))
        result = qvs.Run(ArgValues(ex.args));

    EXPECT_EQ(SplitLines(out), ex.stdout_lines) << script.name << ": standard output";
    EXPECT_EQ(SplitLines(err), ex.reports) << script.name << ": error reports";
    if (ex.has_result) {
        EXPECT_EQ(result, ex.result) << script.name << ": result";
    }
}

std::string CaseName(const testing::TestParamInfo<TScriptCase>& info)
{
    std::string name = info.param.name.substr(0, info.param.name.size() - 4);
    for (char& c : name)
        if (!isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptTest, testing::ValuesIn(FindScripts()), CaseName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ScriptTest);

}  // namespace
