// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command table of scenetool. Each command file registers itself with a static
// CommandRegistration, so a new command is one new file. A command describes its options once;
// the parser, the --help text and the shell completion all read that description.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scenetool {

// Thrown for bad usage (unknown option, missing argument, missing input file): exit code 2.
// pointToHelp: the message ends with a hint at the command's --help (not for a missing file,
// where the help would not help).
struct UsageError {
    std::string message;
    bool pointToHelp = true;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// One option of a command, as given on the command line: "--name" or "--name VALUE".
struct OptionSpec {
    std::string name;       // without the leading "--"
    std::string valueName;  // empty: a switch that takes no value
    std::string help;       // its meaning and default
};

struct ParsedArguments;

struct Command {
    std::string summary{};                // one sentence: what the command does
    std::vector<std::string> synopses{};  // the usage lines after "scenetool NAME "
    std::vector<OptionSpec> options{};    // -h/--help is added to every command
    // Receives the parsed arguments; returns the exit code. Failures of the operation are thrown
    // as camvex::Exception (exit 1), usage errors as UsageError (exit 2).
    std::function<int(const ParsedArguments& arguments)> run{};
    // Draws text (fonts): runs under a QGuiApplication instead of a QCoreApplication.
    bool needsGui = false;
    std::string notes{};                                   // further paragraphs of the help text
    std::vector<std::pair<int, std::string>> exitCodes{};  // empty: the common 0, 1 and 2
    std::vector<std::string> examples{};                   // command lines after "scenetool "
};

std::map<std::string, Command>& Commands();

struct CommandRegistration {
    CommandRegistration(const std::string& name, Command command) { Commands()[name] = std::move(command); }
};

}  // namespace scenetool
