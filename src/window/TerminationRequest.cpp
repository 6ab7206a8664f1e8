// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationRequest.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

namespace camvex {
namespace {

// Both ends of the socket pair: the handler writes into [0] and the notifier reads [1]. They stay
// -1 until the constructor succeeds, and return to -1 in the destructor.
int g_signalSockets[2] = {-1, -1};

void OnTerminationSignal(int /*signal*/) {
    const char byte = 1;
    // Async-signal-safe; a full socket means a request is pending already.
    [[maybe_unused]] const auto written = ::write(g_signalSockets[0], &byte, 1);
}

}  // namespace

TerminationRequest::TerminationRequest(QWidget& window) : window_(window) {
    // If the pair cannot be made, no handler is installed and both signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalSockets) != 0) return;
    notifier_ = new QSocketNotifier(g_signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Reads until the non-blocking socket is empty, so several signals that arrive together
        // close the window once.
        while (::read(g_signalSockets[1], bytes, sizeof bytes) > 0) {
        }
        window_.close();
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationRequest::~TerminationRequest() {
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    // The default actions are restored before the descriptors close, so a late signal cannot reach
    // the handler with a closed descriptor.
    for (int& socket : g_signalSockets) {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
}

}  // namespace camvex
