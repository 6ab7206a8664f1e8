// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowMessages.h"

#include <exception>

#include "language/Language.h"

namespace camvex {
namespace {

struct Registered {
    int sourceMissing = -1;
    int noSceneArchives = -1;
};

Registered& Messages() {
    static Registered messages;
    return messages;
}

constexpr const char* kSourceMissingText = "Source folder not found:";
constexpr const char* kNoSceneArchivesText = "No scene archives in";

}  // namespace

QString WindowMessageLine(WindowMessage message, const QString& folder) {
    const bool missing = message == WindowMessage::SourceMissing;
    const int index = missing ? Messages().sourceMissing : Messages().noSceneArchives;
    const QString text = index < 0 ? QString::fromUtf8(missing ? kSourceMissingText : kNoSceneArchivesText)
                                   : QString::fromStdString(GetMessageText(index));
    return text + QLatin1Char(' ') + folder;
}

void WindowMessagesStartUp() {
    Messages().sourceMissing = RegisterMessage(kSourceMissingKey, kSourceMissingText);
    Messages().noSceneArchives = RegisterMessage(kNoSceneArchivesKey, kNoSceneArchivesText);
    // The language was selected before these messages existed: applying it again translates them.
    if (ActiveLanguageIndex() >= 0) {
        try {
            SetLanguageIndex(ActiveLanguageIndex());
        } catch (const std::exception&) {
            // An unreadable language file leaves the built-in texts, as at the selection itself.
        }
    }
}

void WindowMessagesShutDown() { Messages() = Registered{}; }

}  // namespace camvex
