// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's arguments, kept once at start-up, and the switches among them. An argument is a switch
// when it begins with "-", "/" or "\" and the rest equals the switch name without regard to case, so
// /debug, -DEBUG and \Debug all give the switch "Debug"; the bare word Debug does not.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace camvex {

// Keeps the arguments after the program name (argv[1..argc-1]).
void SetProgramArguments(int argc, const char* const* argv);
void SetProgramArguments(std::vector<std::string> arguments);
[[nodiscard]] std::vector<std::string> ProgramArguments();

[[nodiscard]] bool IsSwitch(std::string_view argument, std::string_view switchName);
// Whether the kept program arguments hold the switch.
[[nodiscard]] bool FindCmdLineSwitch(std::string_view switchName);
[[nodiscard]] bool FindCmdLineSwitch(const std::vector<std::string>& arguments, std::string_view switchName);
// The arguments without those that are one of the named switches, in their order.
[[nodiscard]] std::vector<std::string> WithoutSwitches(const std::vector<std::string>& arguments,
                                                       std::initializer_list<std::string_view> switchNames);

}  // namespace camvex
