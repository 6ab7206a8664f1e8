// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The controls whose values persist, in the order they registered. The window layer's persisted
// controls implement RemanentControl; the main window asks them all to load their stored values once
// its lists are filled.

namespace camvex {

class RemanentControl {
public:
    virtual ~RemanentControl() = default;
    // Loads the stored value into the control (synchronously).
    virtual void RestoreRemanentValue() = 0;
};

// Appends the control unless it is registered already; true when it was appended.
bool RegisterRemanent(RemanentControl* control);
// true when the control was registered and is removed now.
bool UnregisterRemanent(RemanentControl* control);
// Every registered control loads its value, in registration order. A control may unregister itself
// or others meanwhile.
void RestoreRemanentValues();
// Forgets every control (start-up and shut-down of the general unit).
void ClearRemanentRegistry();

}  // namespace camvex
