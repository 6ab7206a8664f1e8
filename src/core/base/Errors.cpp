// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Errors.h"

namespace camvex {

// Tries "%s" before "%d" and replaces only the first match, two characters long; e.g. "Datei %s
// kann nicht geöffnet werden" with "a.avi" gives "Datei a.avi kann nicht geöffnet werden". A
// template with neither placeholder comes back unchanged.
std::string FormatMessage(std::string messageTemplate, const std::string& value) {
    for (const char* placeholder : {"%s", "%d"}) {
        const auto at = messageTemplate.find(placeholder);
        if (at != std::string::npos) {
            messageTemplate.replace(at, 2, value);
            return messageTemplate;
        }
    }
    return messageTemplate;
}

EFOpenError::EFOpenError(const std::string& fileName)
    : Exception(FormatMessage("Datei %s kann nicht geöffnet werden", fileName)) {}

EReadError::EReadError() : Exception("Stream-Read-Fehler") {}

}  // namespace camvex
