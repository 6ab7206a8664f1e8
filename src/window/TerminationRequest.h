// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SIGTERM and SIGINT (a system shutdown, a service manager, Ctrl+C in the terminal that started the
// window) become a close request of the main window, as if the user had closed it: a run in progress is
// cancelled and its current AVI deleted, and the persisted controls write their values, instead of the
// process ending on the spot. The signal handler only writes one byte into a pipe; the window reads it
// in its event loop.

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace camvex {

class TerminationRequest : public QObject {
    Q_OBJECT
public:
    // Installs the handlers for SIGTERM and SIGINT; `window` is closed when one arrives.
    explicit TerminationRequest(QWidget& window);
    ~TerminationRequest() override;
    TerminationRequest(const TerminationRequest&) = delete;
    TerminationRequest& operator=(const TerminationRequest&) = delete;

private:
    QWidget& window_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace camvex
