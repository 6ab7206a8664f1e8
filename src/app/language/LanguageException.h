// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Raised when a language is asked for by a name that no file in the language folder has.

#include <string>

#include "base/Errors.h"

namespace camvex {

class LanguageException : public Exception {
public:
    explicit LanguageException(const std::string& languageName)
        : Exception("Unknown Language: " + languageName) {}
};

}  // namespace camvex
