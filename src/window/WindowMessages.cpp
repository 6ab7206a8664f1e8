// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowMessages.h"

#include <algorithm>
#include <exception>

#include "language/Language.h"

namespace camvex {
namespace {

// Indexes returned by RegisterMessage. -1 means not registered, and RegisteredText then falls back
// to the built-in English text.
struct Registered {
    int sourceMissing = -1;
    int noSceneArchives = -1;
    int runSummary = -1;
    int gaugePercent = -1;
};

Registered& Messages() {
    static Registered messages;
    return messages;
}

constexpr const char* kSourceMissingText = "Source folder not found:";
constexpr const char* kNoSceneArchivesText = "No scene archives in";
// The placeholders are Qt's: a translation may put them in another order.
constexpr const char* kRunSummaryText =
    "Run ended: %1 converted, %2 skipped, %3 failed, %4 MByte read, %5 MByte written in %6";
constexpr const char* kGaugePercentText = "%p%";

}  // namespace

QString RegisteredText(int index, const char* builtIn) {
    return index < 0 ? QString::fromUtf8(builtIn) : QString::fromStdString(GetMessageText(index));
}

QString WindowMessageLine(WindowMessage message, const QString& folder) {
    const bool missing = message == WindowMessage::SourceMissing;
    const int index = missing ? Messages().sourceMissing : Messages().noSceneArchives;
    const QString text = RegisteredText(index, missing ? kSourceMissingText : kNoSceneArchivesText);
    return text + QLatin1Char(' ') + folder;
}

QString RunSummaryLine(const RunTotals& totals) {
    const QString text = RegisteredText(Messages().runSummary, kRunSummaryText);
    // Negative times count as zero, and only whole seconds are shown. For example, 65000 ms gives
    // 65 s, which becomes 0:01:05: hours are unpadded, minutes and seconds are padded to two
    // digits.
    const std::int64_t seconds = std::max<std::int64_t>(totals.elapsedMs, 0) / 1000;
    const QString elapsed = QStringLiteral("%1:%2:%3")
                                .arg(seconds / 3600)
                                .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // A single multi-argument arg call fills %1 to %6 in one pass, so a translation may reorder
    // them. Bytes are whole mebibytes, rounded down: 13000000 bytes gives 12.
    return text.arg(QString::number(totals.converted), QString::number(totals.skipped),
                    QString::number(totals.failed), QString::number(totals.bytesRead / kBytesPerMebibyte),
                    QString::number(totals.bytesWritten / kBytesPerMebibyte), elapsed);
}

// The default %p% is QProgressBar's format, in which %p stands for the percentage.
QString GaugePercentFormat() { return RegisteredText(Messages().gaugePercent, kGaugePercentText); }

void WindowMessagesStartUp() {
    Messages().sourceMissing = RegisterMessage(kSourceMissingKey, kSourceMissingText);
    Messages().noSceneArchives = RegisterMessage(kNoSceneArchivesKey, kNoSceneArchivesText);
    Messages().runSummary = RegisterMessage(kRunSummaryKey, kRunSummaryText);
    Messages().gaugePercent = RegisterMessage(kGaugePercentKey, kGaugePercentText);
    // Runs after all four registrations, so the selected language's translations replace their
    // texts.
    ReapplyActiveLanguage();
}

// Resets every index to -1, so later lines use the built-in texts again.
void WindowMessagesShutDown() { Messages() = Registered{}; }

}  // namespace camvex
