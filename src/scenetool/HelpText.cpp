// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpText.h"

#include <sstream>

namespace scenetool {
namespace {

constexpr std::size_t kLineWidth = 79;
constexpr std::size_t kTermColumn = 26;  // where an option's or command's description starts

// The words of `text` filled into lines of kLineWidth, every line but the first indented by `indent`.
std::string Wrap(const std::string& text, std::size_t firstColumn, std::size_t indent) {
    std::istringstream words(text);
    std::string result;
    std::string word;
    std::size_t column = firstColumn;
    // lineEmpty tells whether the current line holds a word yet, and firstColumn lets the first
    // line continue after text the caller already wrote, such as an Entry term.
    bool lineEmpty = true;
    while (words >> word) {
        // A line breaks only when it already holds a word, so a word longer than the width gets a
        // line of its own and no empty line comes before it. Example: at column 75 the word
        // "report" needs 75+1+6 = 82 > 79, so it starts the next line at indent.
        if (!lineEmpty && column + 1 + word.size() > kLineWidth) {
            result += '\n';
            result.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            result += ' ';
            ++column;
        }
        result += word;
        column += word.size();
        lineEmpty = false;
    }
    return result;
}

// "  TERM    description", the description wrapped and aligned at `column`; a long term gets a line
// of its own.
std::string Entry(const std::string& term, const std::string& description, std::size_t column = kTermColumn) {
    std::string line = "  " + term;
    // Example: "help [COMMAND]" gives "  help [COMMAND]" of 16 characters; 16+2 ≤ 26, so 10 blanks
    // bring the description to column 26. A term longer than column−2 ends its line instead.
    if (line.size() + 2 > column) line += '\n';
    // The check above keeps line.size() at most column−2 here, so the subtraction cannot wrap;
    // after a break the full column of blanks is added.
    line.append(column - (line.back() == '\n' ? 0 : line.size()), ' ');
    return line + Wrap(description, column, column) + "\n";
}

// Each input line is one paragraph, wrapped from column 0; an empty line stays an empty line, so
// notes separate paragraphs with a blank line.
std::string Paragraphs(const std::string& text) {
    std::string result;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph))
        result += paragraph.empty() ? "\n" : Wrap(paragraph, 0, 0) + "\n";
    return result;
}

const std::vector<std::pair<int, std::string>> kCommonExitCodes = {
    {kExitOk, "success"},
    {kExitFailure, "the operation failed"},
    {kExitUsage, "bad usage (unknown option, missing or wrong argument) or a missing input file"},
};

// An empty list means the command declares no codes of its own, and it gets the common three;
// codes are aligned at column 8.
std::string ExitStatus(const std::vector<std::pair<int, std::string>>& codes) {
    std::string text = "\nExit status:\n";
    for (const auto& [code, meaning] : codes.empty() ? kCommonExitCodes : codes)
        text += Entry(std::to_string(code), meaning, 8);
    return text;
}

}  // namespace

std::string CommandHelp(const std::string& name, const Command& command) {
    std::string text;
    for (std::size_t i = 0; i < command.synopses.size(); ++i)
        text +=
            (i == 0 ? "Usage: scenetool " : "   or: scenetool ") + name + " " + command.synopses[i] + "\n";
    // A command without synopses still gets a bare usage line.
    if (command.synopses.empty()) text += "Usage: scenetool " + name + "\n";
    // "Options:" is always written because -h, --help is always listed under it.
    text += Wrap(command.summary, 0, 0) + "\n\nOptions:\n";
    for (const OptionSpec& option : command.options) {
        // A valueName is set off by a blank, and an option with none shows only its name, e.g.
        // "--json".
        const std::string term =
            "--" + option.name + (option.valueName.empty() ? "" : " " + option.valueName);
        text += Entry(term, option.help);
    }
    text += Entry("-h, --help", "show this help and exit");
    if (!command.notes.empty()) text.append("\n").append(Paragraphs(command.notes));
    text += ExitStatus(command.exitCodes);
    if (!command.examples.empty()) {
        text += "\nExamples:\n";
        for (const std::string& example : command.examples) text += "  scenetool " + example + "\n";
    }
    return text;
}

std::string ProgramHelp() {
    std::string text =
        "Usage: scenetool COMMAND [OPTION]... [ARGUMENT]...\n"
        "   or: scenetool COMMAND --help\n"
        "   or: scenetool --version\n" +
        Wrap(
            "Reads and writes the scene archives of a surveillance recorder and converts them into AVI "
            "video, without a window.",
            0, 0) +
        "\n\nCommands:\n";
    // One entry per command, in the order Commands() yields them; "help" is not in that table and
    // is added by hand.
    for (const auto& [name, command] : Commands()) text += Entry(name, command.summary);
    text += Entry("help [COMMAND]", "this help, or the help of COMMAND");
    text += "\nOptions:\n";
    text += Entry("-h, --help", "show this help and exit");
    text += Entry("--version", "show the program and library versions and exit");
    text += '\n';
    text += Paragraphs(
        "Framework switches may stand anywhere, begin with \"-\", \"/\" or \"\\\" and are "
        "read in any case: -Debug keeps DebugLog.txt beside the program, -ThreadDebug keeps the "
        "thread log; the window program's other switches (-Start, -NoIJL, -ExportLanguage, "
        "-ExportJpg) are accepted and taken out of the arguments.");
    // The program's help adds the interrupt code to a copy, so kCommonExitCodes stays as it is for
    // commands that declare no codes.
    auto codes = kCommonExitCodes;
    codes.emplace_back(kExitInterrupted, "convert or export was interrupted (Ctrl+C)");
    text += ExitStatus(codes);
    text +=
        "\nExamples:\n"
        "  scenetool convert --help\n"
        "  scenetool convert /srv/recordings /srv/video --codec MJPG\n";
    return text;
}

}  // namespace scenetool
