// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/Units.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace camvex {
namespace {

class UnitOrder : public ::testing::Test {
protected:
    // Units is a global registry, so clearing it keeps this test's units out of later tests.
    void TearDown() override { Units::Clear(); }
    // Each unit records its start and stop in calls_. With failStartUp its start-up throws
    // instead.
    void Add(const std::string& name, bool failStartUp = false) {
        Units::Register(
            name,
            [this, name, failStartUp] {
                if (failStartUp) throw std::runtime_error(name + " failed");
                calls_.push_back("start " + name);
            },
            [this, name] { calls_.push_back("stop " + name); });
    }
    std::vector<std::string> calls_;
};

TEST_F(UnitOrder, StartInRegistrationOrderAndStopInReverse) {
    Add("kvGeneral");
    Add("kvCompressor");
    Add("kvThread");
    Units::StartUpAll();
    // The second StartUpAll finds every unit started and calls nothing. The second ShutDownAll
    // likewise finds nothing to stop.
    Units::StartUpAll();  // nothing new to start
    Units::ShutDownAll();
    Units::ShutDownAll();  // nothing left to stop
    EXPECT_EQ(calls_, (std::vector<std::string>{"start kvGeneral", "start kvCompressor", "start kvThread",
                                                "stop kvThread", "stop kvCompressor", "stop kvGeneral"}));
    // Names keep the registration order, even after shut-down.
    EXPECT_EQ(Units::Names(), (std::vector<std::string>{"kvGeneral", "kvCompressor", "kvThread"}));
}

TEST_F(UnitOrder, AFailedStartUpStopsTheUnitsAlreadyStarted) {
    Add("a");
    Add("b");
    // broken throws, so never is not started. Only a and b, already started, are stopped, in
    // reverse order.
    Add("broken", true);
    Add("never");
    EXPECT_THROW(Units::StartUpAll(), std::runtime_error);
    // broken recorded nothing before throwing and is not stopped.
    EXPECT_EQ(calls_, (std::vector<std::string>{"start a", "start b", "stop b", "stop a"}));
}

TEST_F(UnitOrder, EveryUnitStopsEvenWhenOneFails) {
    // A null start-up is accepted, and the unit still counts as started, since ShutDownAll calls
    // its stop.
    Units::Register("a", nullptr, [this] { calls_.push_back("stop a"); });
    Units::Register("b", nullptr, [] { throw std::runtime_error("b"); });
    Units::Register("c", nullptr, [this] { calls_.push_back("stop c"); });
    Units::StartUpAll();
    EXPECT_THROW(Units::ShutDownAll(), std::runtime_error);
    // b's throw keeps neither c, stopped before it, nor a, stopped after it, from running. The
    // exception reaches the caller once all of them have run.
    EXPECT_EQ(calls_, (std::vector<std::string>{"stop c", "stop a"}));
}

}  // namespace
}  // namespace camvex
