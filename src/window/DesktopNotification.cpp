// SPDX-License-Identifier: GPL-3.0-or-later
#include "DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace camvex {

void NotifyDesktop(const QDBusConnection& bus, const QString& summary, const QString& body) {
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application name, no notification to replace, no icon, the texts, no actions, no hints, the
    // desktop's own display time.
    call << QStringLiteral("camvex AVI Converter") << 0u << QString() << summary << body << QStringList()
         << QVariantMap() << -1;
    bus.call(call, QDBus::NoBlock);
}

}  // namespace camvex
