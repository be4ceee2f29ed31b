// launcher.cpp - what lofter does while its window is being created.
#include "launcher/launcher.h"

#include "launcher/launch_form.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

namespace {

constexpr char kCommentCaptionUtf8[] = "コメント入力";
constexpr char kCommentPromptUtf8[] = "コメントを入力してください";

}  // namespace

const std::string& CommentCaption()
{
    static const std::string caption = Utf8ToCp932(kCommentCaptionUtf8);
    return caption;
}

const std::string& CommentPrompt()
{
    static const std::string prompt = Utf8ToCp932(kCommentPromptUtf8);
    return prompt;
}

std::string EngineErrorLine(const std::string& report)
{
    std::string line = "lofter: ";
    for (char c : Cp932ToUtf8(report)) {
        if (c == '\r' || c == '\n') {
            if (line.back() != ' ')
                line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    while (line.back() == ' ')
        line.pop_back();
    line.push_back('\n');
    return line;
}

TLaunchReport Launch(const TLaunchValues& values, TLaunchServices& services)
{
    TLaunchReport report;
    report.mode = FindLaunchMode(values.mode);
    if (report.mode == nullptr)
        return report;

    TScriptValues script_values{values.page, values.target, std::string(), values.exe_folder};
    if (report.mode->asks_comment &&
        !services.dialogs.InputQuery(CommentCaption(), CommentPrompt(), script_values.comment)) {
        report.cancelled = true;
        return report;
    }

    const std::string script = report.mode->assemble(script_values);
    report.compiled = services.engine.Compile(script);
    if (report.compiled) {
        services.engine.Run();
        report.ran = true;
    }
    if (report.mode->opens_vbs && services.open_document) {
        services.open_document(values.vbs_path);
        report.opened_vbs = true;
    }
    return report;
}

int RunLofter(const std::vector<std::string>& args, const std::string& exe_folder, TLaunchServices& services,
              TLaunchForm& form)
{
    form.Created();
    Launch(ReadCommandLine(args, exe_folder), services);
    form.CloseRequested();
    return form.RunUntilClosed();
}
