// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notification at the end of a long run: what goes over the session bus (a private bus
// with a stand-in notification service), and when the window sends it.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>
#include <QVariantMap>
#include <filesystem>
#include <optional>

#include "../conversion/ConversionFixtures.h"
#include "DesktopNotification.h"
#include "TkvButton.h"
#include "TkvMemo.h"
#include "WindowFixture.h"

namespace camvex::windowtest {
namespace {

// Answers Notify as a notification service does and keeps the last call.
class StandInNotifier : public QDBusVirtualObject {
public:
    // The last Notify message that arrived; empty until the first one, and each later call
    // replaces it.
    std::optional<QDBusMessage> received;

    QString introspect(const QString& /*path*/) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Any other member is left to the connection by returning false.
        if (message.member() != "Notify") return false;
        received = message;
        // Notify answers with a uint32 notification id, so the reply carries 1 and the caller gets
        // the answer a real service would send.
        connection.send(message.createReply(QVariant::fromValue(1u)));
        return true;
    }
};

TEST(DesktopNotification, SendsNotifyWithTheTextsToTheNotificationService) {
    // The test needs its own bus daemon, so it is skipped where none is installed.
    if (!std::filesystem::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon";
    QProcess daemon;
    // --nofork keeps the daemon a child that QProcess can end, and --print-address writes the bus
    // address as the first line of its output, which is read next.
    daemon.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address"});
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Two named connections to the same private bus, so the Notify call really travels through
        // the daemon from sender to service.
        QDBusConnection service = QDBusConnection::connectToBus(address, "stand-in-notifier");
        QDBusConnection sender = QDBusConnection::connectToBus(address, "notification-sender");
        ASSERT_TRUE(service.isConnected() && sender.isConnected());
        StandInNotifier notifier;
        // The object must sit at the path Notify is sent to, and the well-known name must be
        // owned, before anything is sent.
        ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &notifier));
        ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

        NotifyDesktop(sender, "camvex AVI Converter", "Run ended: 3 converted");
        // qWaitFor keeps processing events, which lets the service connection deliver the message
        // to handleMessage within 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.received.has_value(); }, 10000));
        EXPECT_EQ(notifier.received->interface(), "org.freedesktop.Notifications");
        const QList<QVariant> arguments = notifier.received->arguments();
        // Notify takes eight arguments: app name, replaced id, icon, summary, body, actions, hints
        // and expire timeout; icon, actions and hints are not checked here.
        ASSERT_EQ(arguments.size(), 8);
        EXPECT_EQ(arguments[0].toString(), "camvex AVI Converter");
        EXPECT_EQ(arguments[1].toUInt(), 0u);  // a new notification, none replaced
        EXPECT_EQ(arguments[3].toString(), "camvex AVI Converter");
        EXPECT_EQ(arguments[4].toString(), "Run ended: 3 converted");
        EXPECT_EQ(arguments[7].toInt(), -1);  // the desktop's own display time
        service.unregisterObject("/org/freedesktop/Notifications");
    }
    // The connection objects left scope with the block above; only now can the named connections
    // be closed without leaving a live handle behind.
    QDBusConnection::disconnectFromBus("stand-in-notifier");
    QDBusConnection::disconnectFromBus("notification-sender");
    daemon.terminate();
    daemon.waitForFinished(5000);
}

// Not connected to any bus: nothing happens, nothing fails.
TEST(DesktopNotification, WithoutABusNothingIsSent) {
    // A bus path that does not exist yields a connection that is not connected; the test passes as
    // long as NotifyDesktop neither throws nor blocks.
    const QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus");
    EXPECT_FALSE(none.isConnected());
    NotifyDesktop(none, "camvex AVI Converter", "Run ended");
    QDBusConnection::disconnectFromBus("no-bus");
}

class RunEndNotice : public WindowTest {};

TEST_F(RunEndNotice, ARunThatTookLongIsAnnouncedOnlyWhenTheWindowIsNotActive) {
    const auto source = Scratch() / "rec";
    conversiontest::WriteArchive(source / "2006-05-04" / "cam1.sce", conversiontest::Frames(2));
    WriteText(ConfigFile(), "[String]\ncamvexAVIForm.SourceDirEdit=" + source.string() +
                                "\ncamvexAVIForm.DestDirEdit=" + (Scratch() / "avi").string() + "\n");
    TcamvexAVIForm& form = StartWindow();
    // A second top-level widget that takes activation away from the form in the cases where the
    // window is not active.
    QWidget elsewhere;  // the window someone works in meanwhile
    struct Case {
        const char* name;
        bool windowActive;
        std::int64_t notifyAfterMs;
        bool announced;
    };
    // A threshold of 0 makes any run count as long; with TcamvexAVIForm::kNotifyAfterMs, a
    // two-frame run stays short and must not be announced even with the window elsewhere.
    for (const Case& c :
         {Case{"long, window elsewhere", false, 0, true}, Case{"long, window active", true, 0, false},
          Case{"short, window elsewhere", false, TcamvexAVIForm::kNotifyAfterMs, false}}) {
        SCOPED_TRACE(c.name);
        // The static_cast gives both branches of the conditional the same type, QWidget&.
        QWidget& active = c.windowActive ? static_cast<QWidget&>(form) : elsewhere;
        active.show();
        active.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
        form.SetNotifyAfterMs(c.notifyAfterMs);
        // The spies are made anew for each case, so their counts start at zero.
        QSignalSpy announced(&form, &TcamvexAVIForm::DesktopNotified);
        QSignalSpy ended(&form, &TcamvexAVIForm::RunEnded);
        form.ConvertButton->click();
        // Waits up to 60 seconds for the run to end before counting announcements.
        ASSERT_TRUE(ended.wait(60000));
        ASSERT_EQ(announced.count(), c.announced ? 1 : 0);
        // The notice is the run's line on the log page.
        if (c.announced) {
            // The first argument of DesktopNotified must equal the log memo's last line.
            EXPECT_EQ(announced[0][0].toString(), form.LogMemo->toPlainText().split('\n').last());
        }
    }
}

}  // namespace
}  // namespace camvex::windowtest
