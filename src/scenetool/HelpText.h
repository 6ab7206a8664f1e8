// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The --help texts, built from the command table in the GNU layout (usage, a sentence, options,
// exit status, examples), so that help2man can turn them into manual pages.

#include <string>

#include "CommandRegistry.h"

namespace scenetool {

[[nodiscard]] std::string ProgramHelp();
[[nodiscard]] std::string CommandHelp(const std::string& name, const Command& command);

}  // namespace scenetool
