#pragma once
// The command table of scenetool. Each command file registers itself with a static
// CommandRegistration, so a new command is one new file.

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace scenetool {

// Thrown for bad usage (unknown option, missing argument, missing input file): exit code 2.
struct UsageError {
    std::string message;
};

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Command {
    std::string summary;  // one line for the help text
    // Receives the arguments after the command name; returns the exit code. Failures of the
    // operation are thrown as camvex::Exception (exit 1), usage errors as UsageError (exit 2).
    std::function<int(const std::vector<std::string>& arguments)> run;
    // Draws text (fonts): runs under a QGuiApplication instead of a QCoreApplication.
    bool needsGui = false;
};

std::map<std::string, Command>& Commands();

struct CommandRegistration {
    CommandRegistration(const std::string& name, Command command) { Commands()[name] = std::move(command); }
};

}  // namespace scenetool
