// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's units start in the order they were registered and shut down in the reverse order, as
// the program entry asks for it. Registration happens in the program entry, one line per unit, so the
// order is visible in one place:
//   Units::Register("kvGeneral", kvGeneralStartUp, kvGeneralShutDown);
//   Units::Register("kvCompressor", CompressorUnitStartUp, CompressorUnitShutDown);
//   Units::Register("kvThread", kvThreadStartUp, kvThreadShutDown);
//   Units::StartUpAll(); ... Units::ShutDownAll();

#include <functional>
#include <string>
#include <vector>

namespace camvex::Units {

using Step = std::function<void()>;

// Appends a unit; either step may be empty. Registering a name again replaces its steps in place.
void Register(const std::string& name, Step startUp, Step shutDown);

// Starts every unit not yet started, in registration order. When a start-up raises, the units started
// so far are shut down in reverse order and the exception is passed on.
void StartUpAll();

// Shuts down every started unit in reverse order. Every unit gets its turn; the first exception raised
// is passed on after all have run.
void ShutDownAll();

[[nodiscard]] std::vector<std::string> Names();

// Forgets every unit without shutting any down (a program that registers anew, or a test).
void Clear();

}  // namespace camvex::Units
