// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one way the tests start a program: one of the built programs (scenetool by default) as a user
// would, or a tool on the search path (ffmpeg, ffprobe), never through a shell; its output captured in
// files and, where a test asks, resource limits that hold for the child only.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"

namespace camvex::test_support {

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::filesystem::path Scenetool() { return std::filesystem::path(CAMVEX_BIN_DIR) / "scenetool"; }

struct ProcessLimits {
    rlim_t addressSpaceBytes = RLIM_INFINITY;  // bounds what the run may allocate
    rlim_t fileSizeBytes = RLIM_INFINITY;      // writes past it fail with EFBIG, as on a full disk
};

// Where the child's standard streams go when not into the captured files.
struct ProcessStreams {
    std::string stdoutPath;         // instead of the captured file ("/dev/full": a full disk)
    bool stdoutBrokenPipe = false;  // a pipe whose reader is gone
    bool closeStdout = false;       // started with descriptor 1 closed
    bool closeStderr = false;       // started with descriptor 2 closed
};

struct Process {
    pid_t pid = -1;
    std::filesystem::path out;  // the child's stdout and stderr, in the given folder
    std::filesystem::path err;
};

// Starts the program; a child still running after 120 s is killed, so a hang fails the test.
inline Process Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                     const std::filesystem::path& program = Scenetool(), const ProcessLimits& limits = {},
                     const ProcessStreams& streams = {}) {
    Process process{-1, folder / "stdout.txt", folder / "stderr.txt"};
    int brokenPipe[2] = {-1, -1};
    if (streams.stdoutBrokenPipe && ::pipe(brokenPipe) == 0) ::close(brokenPipe[0]);
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    process.pid = ::fork();
    if (process.pid == 0) {
        const int out =
            streams.stdoutBrokenPipe
                ? brokenPipe[1]
                : ::open(streams.stdoutPath.empty() ? process.out.c_str() : streams.stdoutPath.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(process.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::close(out);
        ::close(err);
        if (streams.closeStdout) ::close(STDOUT_FILENO);
        if (streams.closeStderr) ::close(STDERR_FILENO);
        ::signal(SIGXFSZ, SIG_IGN);  // a file-size limit then shows as a failed write, not a kill
        const rlimit addressSpace{limits.addressSpaceBytes, limits.addressSpaceBytes};
        const rlimit fileSize{limits.fileSizeBytes, limits.fileSizeBytes};
        ::setrlimit(RLIMIT_AS, &addressSpace);
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::alarm(120);
        ::execvp(argv[0], argv.data());  // a name without a slash is looked up on the search path
        ::_exit(127);
    }
    if (brokenPipe[1] >= 0) ::close(brokenPipe[1]);
    return process;
}

// The exit code, or -1 when the child was killed by a signal.
inline int Wait(const Process& process) {
    int status = 0;
    ::waitpid(process.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProgramOutcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline ProgramOutcome RunProgram(const std::vector<std::string>& arguments,
                                 const std::filesystem::path& folder,
                                 const std::filesystem::path& program = Scenetool(),
                                 const ProcessLimits& limits = {}, const ProcessStreams& streams = {}) {
    const Process process = Spawn(arguments, folder, program, limits, streams);
    const int exitCode = Wait(process);
    return {exitCode, ReadText(process.out), ReadText(process.err)};
}

// Runs a tool (a name on the search path or a path) with its output captured in a folder of its own.
inline ProgramOutcome RunTool(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments) {
    const TempDir folder("camvex-run");
    return RunProgram(arguments, folder.Path(), program);
}

// Runs the program on a pseudo-terminal `columns` wide, as at a user's terminal: `out` is everything the
// terminal received (stdout and stderr together, line ends as "\r\n"), `err` stays empty.
inline ProgramOutcome RunOnTerminal(const std::vector<std::string>& arguments, unsigned short columns,
                                    const std::filesystem::path& program = Scenetool()) {
    std::vector<std::string> all = {program.string()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);

    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        ::unsetenv("COLUMNS");
        ::alarm(120);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramOutcome outcome;
    if (pid < 0) return outcome;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count > 0) {
            outcome.out.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO once the child has closed its side
        }
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace camvex::test_support
