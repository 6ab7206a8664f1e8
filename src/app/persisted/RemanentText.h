// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scrambled form in which an edit keeps a text it should not show at a glance in the configuration
// file (a password, a share path). It takes no key and protects nothing: each byte at 1-based position i
// is exclusive-or'ed with i modulo 256 and written as two upper-case hexadecimal digits, so "abc" is
// stored as "606060".

#include <string>
#include <string_view>

#include "base/Errors.h"

namespace camvex {

// A text that is not the number or code it should be.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Twice the length of the text (its UTF-8 bytes).
[[nodiscard]] std::string EncodeRemanentText(std::string_view text);
// Half the length; a last single character is ignored. A pair that is not hexadecimal raises
// EConvertError "'XY' is not a valid hexadecimal byte".
[[nodiscard]] std::string DecodeRemanentText(std::string_view text);

}  // namespace camvex
