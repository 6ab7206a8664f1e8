// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A message in the desktop's notification area, through the freedesktop notification service on the
// session bus: how a long run tells someone working in another window that it has ended. Without a
// session bus or a notification service nothing is shown; the log page holds the same line anyway.

#include <QDBusConnection>
#include <QString>

namespace camvex {

// Sends the notification without waiting for the service's answer.
void NotifyDesktop(const QDBusConnection& bus, const QString& summary, const QString& body);

}  // namespace camvex
