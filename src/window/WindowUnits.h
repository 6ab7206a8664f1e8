// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window program's units, in their start-up order: the general unit (with the language steps),
// the compressor unit, the directory dialog's unit, the main window's messages, the thread log. They shut
// down in reverse order. The program entry, the page renderer and the window tests register them through this
// one place.

namespace camvex {

// Installs the framework's language steps and registers the units (nothing starts yet). An export run
// announces itself in a modal message unless announceExport is false (tests, page rendering).
void RegisterWindowUnits(bool announceExport = true);

}  // namespace camvex
