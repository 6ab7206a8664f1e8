// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool: scene archives and AVI conversion from the command line.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QGuiApplication>

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "HelpText.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "compressor/CompressorList.h"
#include "log/ThreadLog.h"
#include "runtimejpeg/IjlBinding.h"
#include "startup/Units.h"
#include "startup/kvGeneral.h"

namespace scenetool {

std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

}  // namespace scenetool

namespace {

// "scenetool --version" is "scenetool version"; "scenetool help [COMMAND]" is "--help".
std::vector<std::string> Canonical(std::vector<std::string> arguments) {
    if (arguments.empty()) return arguments;
    if (arguments[0] == "--version") arguments[0] = "version";
    if (arguments[0] == "help")
        return arguments.size() == 1 ? std::vector<std::string>{"--help"}
                                     : std::vector<std::string>{arguments[1], "--help"};
    return arguments;
}

int RunCommand(std::vector<std::string> arguments) {
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        (arguments.empty() ? std::cerr : std::cout) << scenetool::ProgramHelp();
        return arguments.empty() ? scenetool::kExitUsage : scenetool::kExitOk;
    }
    const auto found = scenetool::Commands().find(arguments[0]);
    if (found == scenetool::Commands().end()) {
        std::cerr << "scenetool: "
                  << (arguments[0].starts_with("-") ? "unknown option '" : "unknown command '")
                  << arguments[0] << "' (see scenetool --help)\n";
        return scenetool::kExitUsage;
    }
    const auto& [name, command] = *found;
    arguments.erase(arguments.begin());
    try {
        const scenetool::ParsedArguments parsed = scenetool::ParseArguments(arguments, command.options);
        if (parsed.help) {
            std::cout << scenetool::CommandHelp(name, command) << std::flush;
            return scenetool::kExitOk;
        }
        return command.run(parsed);
    } catch (const scenetool::UsageError& error) {
        std::cerr << "scenetool " << name << ": " << error.message;
        if (error.pointToHelp) std::cerr << " (see scenetool " << name << " --help)";
        std::cerr << "\n";
        return scenetool::kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "scenetool " << name << ": " << error.what() << "\n";
        return scenetool::kExitFailure;
    }
}

// Scheduled jobs and services run without a session, so XDG_RUNTIME_DIR is often unset; Qt then
// warns on stderr, where scripts read the run's failure lines. Give it the private folder it would
// fall back to anyway.
void ProvideRuntimeDir() {
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) return;
    const std::string folder = "/tmp/runtime-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::getuid() &&
        (status.st_mode & 0077) == 0) {
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
    }
}

// Started with stdin, stdout or stderr closed (as some service managers do), the next file opened
// would take that number, and output meant for the console would be written into it (an AVI).
void OccupyClosedStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1) continue;
        const int opened = ::open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor) {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    OccupyClosedStandardDescriptors();
    // Kept before Qt sees them: the framework reads its switches from the untouched arguments.
    camvex::SetProgramArguments(argc, argv);
    // The framework's switches may stand anywhere and are no arguments of the command.
    std::vector<std::string> arguments = Canonical(
        camvex::WithoutSwitches(camvex::ProgramArguments(),
                                {"Debug", "ThreadDebug", "ExportLanguage", "ExportJpg", "NoIJL", "Start"}));
    // A command that draws text (convert's time stamps) needs the GUI application for its fonts;
    // scenetool shows no window, so that needs no display either.
    std::unique_ptr<QCoreApplication> application;
    const auto command =
        arguments.empty() ? scenetool::Commands().end() : scenetool::Commands().find(arguments[0]);
    if (command != scenetool::Commands().end() && command->second.needsGui) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        ProvideRuntimeDir();
        application = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }

    // The units start in this order and shut down in the reverse order.
    camvex::Units::Register("kvIJL", camvex::IjlUnitStartUp, camvex::IjlUnitShutDown);
    camvex::Units::Register("jpeg", camvex::JpegUnitStartUp, nullptr);
    camvex::Units::Register("kvGeneral", camvex::kvGeneralStartUpWithoutWindowFiles,
                            camvex::kvGeneralShutDown);
    // Probing every encoder takes longer than starting the program; the commands that compress open
    // the codecs they need themselves.
    camvex::Units::Register("kvCompressor", nullptr, camvex::CompressorUnitShutDown);
    camvex::Units::Register("kvThread", camvex::kvThreadStartUp, camvex::kvThreadShutDown);
    try {
        camvex::Units::StartUpAll();
    } catch (const std::exception& error) {
        std::cerr << "scenetool: " << error.what() << "\n";
        return scenetool::kExitFailure;
    }
    int exitCode = RunCommand(std::move(arguments));
    try {
        camvex::Units::ShutDownAll();
    } catch (const std::exception& error) {
        std::cerr << "scenetool: " << error.what() << "\n";
        if (exitCode == scenetool::kExitOk) exitCode = scenetool::kExitFailure;
    }
    return exitCode;
}
