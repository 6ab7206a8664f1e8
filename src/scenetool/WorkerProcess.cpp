// SPDX-License-Identifier: GPL-3.0-or-later
#include "WorkerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "JobProtocol.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "base/UniqueFd.h"

extern char** environ;

namespace scenetool {

WorkerProcess StartWorker(const camvex::Shard& share, const std::string& mode) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw camvex::Exception(std::string("Could not start a worker: ") + std::strerror(errno));
    // Everything the child needs is made before the fork: after it only exec-safe calls follow.
    std::vector<std::string> arguments = camvex::ProgramArguments();
    arguments.insert(arguments.begin(), "scenetool");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string variable = std::string(kWorkerVariable) + "=" + mode;
    const std::string prefix = std::string(kWorkerVariable) + "=";
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) envp.push_back(*entry);
    envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const pid_t parent = ::getpid();
    WorkerProcess worker;
    worker.pid = ::fork();
    if (worker.pid < 0)
        throw camvex::Exception(std::string("Could not start a worker: ") + std::strerror(errno));
    if (worker.pid == 0) {
        // A run killed outright (SIGKILL) takes its workers along: they cancel, deleting their
        // partial AVIs, instead of converting on unseen.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execve("/proc/self/exe", argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    worker.out = out[0];
    worker.err = err[0];
    // A worker that is gone takes no assignment; its missing summary says so.
    static_cast<void>(camvex::WriteAll(in[1], AssignmentText(share)));
    ::close(in[1]);
    return worker;
}

}  // namespace scenetool
