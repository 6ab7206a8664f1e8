// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exception kinds every part of the program raises. Failures never travel as error codes:
// each carries the message text the user (or the log page) sees.

#include <stdexcept>
#include <string>

namespace camvex {

// The general error kind; every other kind derives from it.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    [[nodiscard]] std::string Message() const { return what(); }
};

// The file layer's open failure: "Datei %s kann nicht geöffnet werden".
class EFOpenError : public Exception {
public:
    explicit EFOpenError(const std::string& fileName);
};

// The file layer's read failure: "Stream-Read-Fehler".
class EReadError : public Exception {
public:
    EReadError();
    using Exception::Exception;
};

// The file layer's write failure.
class EWriteError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EInvalidGraphicOperation : public Exception {
public:
    using Exception::Exception;
};

// Replaces the first "%s" (or "%d") in a message template, the way the program's message texts are written.
[[nodiscard]] std::string FormatMessage(std::string messageTemplate, const std::string& value);

}  // namespace camvex
