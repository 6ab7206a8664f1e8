// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a user reads when an operation fails: the message of the exception the program throws.

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace camvex::test_support {

// The message of the `Failure` the action throws; a test failure (and no text) when it throws nothing.
// An exception of another type is not caught here, so the test fails naming it.
template <typename Failure, typename Action>
std::string FailureText(Action&& action) {
    try {
        std::forward<Action>(action)();
    } catch (const Failure& error) {
        return error.Message();
    }
    ADD_FAILURE() << "the action did not fail";
    return {};
}

}  // namespace camvex::test_support
