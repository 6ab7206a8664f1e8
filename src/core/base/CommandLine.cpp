// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/CommandLine.h"

#include <algorithm>
#include <mutex>

namespace camvex {
namespace {

// A function-local static is built on first use, whatever the order of start-up; it guards every
// read and write of the argument list.
std::mutex& ArgumentsLock() {
    static std::mutex lock;
    return lock;
}

// Read or replaced only while ArgumentsLock is held.
std::vector<std::string>& Arguments() {
    static std::vector<std::string> arguments;
    return arguments;
}

// Only A to Z are folded, and every other byte stays as it is, so matching does not depend on the
// locale.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void SetProgramArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // argv[0], the program name, is skipped, and so are a null argv and null entries.
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] != nullptr) arguments.emplace_back(argv[i]);
    }
    SetProgramArguments(std::move(arguments));
}

void SetProgramArguments(std::vector<std::string> arguments) {
    std::lock_guard guard(ArgumentsLock());
    Arguments() = std::move(arguments);
}

std::vector<std::string> ProgramArguments() {
    std::lock_guard guard(ArgumentsLock());
    // A copy is returned, so the caller can use it after the lock is released.
    return Arguments();
}

bool IsSwitch(std::string_view argument, std::string_view switchName) {
    // A lone prefix such as "-" matches only an empty switch name.
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/' && argument[0] != '\\')) return false;
    const std::string_view name = argument.substr(1);
    return name.size() == switchName.size() &&
           std::equal(name.begin(), name.end(), switchName.begin(),
                      [](char a, char b) { return LowerAscii(a) == LowerAscii(b); });
}

bool FindCmdLineSwitch(std::string_view switchName) {
    std::lock_guard guard(ArgumentsLock());
    return FindCmdLineSwitch(Arguments(), switchName);
}

bool FindCmdLineSwitch(const std::vector<std::string>& arguments, std::string_view switchName) {
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& argument) { return IsSwitch(argument, switchName); });
}

std::vector<std::string> WithoutSwitches(const std::vector<std::string>& arguments,
                                         std::initializer_list<std::string_view> switchNames) {
    std::vector<std::string> rest;
    for (const std::string& argument : arguments) {
        // Arguments that match no name are kept in their original order.
        const bool isNamedSwitch =
            std::any_of(switchNames.begin(), switchNames.end(),
                        [&](std::string_view name) { return IsSwitch(argument, name); });
        if (!isNamedSwitch) rest.push_back(argument);
    }
    return rest;
}

}  // namespace camvex
