// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "base/Errors.h"

namespace camvex {

// A JPEG failure. Library failures read "JPEG error #%d" with the libjpeg message code in use
// (MessageCode()); our own checks (size limit, colour space) carry a readable text and code -1.
class EJPEG : public EInvalidGraphic {
public:
    explicit EJPEG(int messageCode);
    EJPEG(int messageCode, const std::string& message);
    [[nodiscard]] int MessageCode() const { return messageCode_; }

private:
    int messageCode_;
};

}  // namespace camvex
