// SPDX-License-Identifier: GPL-3.0-or-later
#include "persisted/RemanentRegistry.h"

#include <algorithm>
#include <vector>

namespace camvex {
namespace {

// A function-local static is built on first use, so registrations made during other static
// initialisation find it ready.
std::vector<RemanentControl*>& Registry() {
    static std::vector<RemanentControl*> controls;
    return controls;
}

}  // namespace

// Null and duplicates are refused, so each control appears at most once and is restored at most
// once per pass.
bool RegisterRemanent(RemanentControl* control) {
    auto& controls = Registry();
    if (control == nullptr || std::find(controls.begin(), controls.end(), control) != controls.end()) {
        return false;
    }
    controls.push_back(control);
    return true;
}

bool UnregisterRemanent(RemanentControl* control) {
    auto& controls = Registry();
    const auto found = std::find(controls.begin(), controls.end(), control);
    if (found == controls.end()) return false;
    controls.erase(found);
    return true;
}

void RestoreRemanentValues() {
    // A snapshot, re-checked per control: loading one control may destroy or unregister another.
    const std::vector<RemanentControl*> snapshot = Registry();
    for (RemanentControl* control : snapshot) {
        // Re-read on every step: a control that an earlier restore unregistered is skipped. A
        // control registered during the pass is not in the snapshot and waits for the next call.
        const auto& controls = Registry();
        if (std::find(controls.begin(), controls.end(), control) != controls.end()) {
            control->RestoreRemanentValue();
        }
    }
}

void ClearRemanentRegistry() { Registry().clear(); }

}  // namespace camvex
