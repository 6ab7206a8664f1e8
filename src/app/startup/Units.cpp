// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/Units.h"

#include <exception>

namespace camvex::Units {
namespace {

// started records a successful start-up, so ShutDownAll runs shutDown only for units that started.
struct Unit {
    std::string name;
    Step startUp;
    Step shutDown;
    bool started = false;
};

// Start-up and shut-down run on the main thread before and after everything else; no lock is needed.
std::vector<Unit>& Registered() {
    static std::vector<Unit> units;
    return units;
}

}  // namespace

// A name that is already registered has its steps replaced in place; its position and started flag
// stay unchanged.
void Register(const std::string& name, Step startUp, Step shutDown) {
    for (Unit& unit : Registered()) {
        if (unit.name == name) {
            unit.startUp = std::move(startUp);
            unit.shutDown = std::move(shutDown);
            return;
        }
    }
    Registered().push_back(Unit{name, std::move(startUp), std::move(shutDown)});
}

// Runs in registration order and skips units already started, so calling it again starts only
// units registered since. If a start-up throws, the units started so far are shut down in reverse
// order and the start-up exception is rethrown. The failing unit is not marked started, so its
// shutDown does not run.
void StartUpAll() {
    for (Unit& unit : Registered()) {
        if (unit.started) continue;
        try {
            if (unit.startUp) unit.startUp();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            try {
                ShutDownAll();
            } catch (...) {
                // The start-up failure is the one worth reporting.
            }
            std::rethrow_exception(failure);
        }
        unit.started = true;
    }
}

// Runs in reverse order. Each flag is cleared before its step, so a throwing shutDown is not tried
// again; the remaining units still run, and the first exception is rethrown at the end.
void ShutDownAll() {
    std::exception_ptr firstFailure;
    auto& units = Registered();
    for (auto unit = units.rbegin(); unit != units.rend(); ++unit) {
        if (!unit->started) continue;
        unit->started = false;
        try {
            if (unit->shutDown) unit->shutDown();
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
    }
    if (firstFailure) std::rethrow_exception(firstFailure);
}

std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const Unit& unit : Registered()) names.push_back(unit.name);
    return names;
}

void Clear() { Registered().clear(); }

}  // namespace camvex::Units
