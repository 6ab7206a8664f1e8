// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The flags and registry handling every persisted control shares. A control registers when it has
// been loaded with Remanent set; switching Remanent off removes it at once; destroying it removes it.
//   Modified:  the value changed since it was loaded or last written.
//   Restoring: the stored value is being loaded right now; changes meanwhile are not the user's.
//   Restored:  the stored value has been loaded once (edit, combo box and action write only after it).

#include "FrameworkComponent.h"
#include "persisted/RemanentRegistry.h"

namespace camvex {

class RemanentControlBase : public RemanentControl, public FrameworkLoadable {
public:
    ~RemanentControlBase() override { UnregisterRemanent(this); }

    [[nodiscard]] bool Remanent() const { return remanent_; }
    [[nodiscard]] bool Modified() const { return modified_; }
    [[nodiscard]] bool Restoring() const { return restoring_; }
    [[nodiscard]] bool Restored() const { return restored_; }
    [[nodiscard]] bool IsLoading() const override { return loading_; }

protected:
    RemanentControlBase() = default;

    // Stores the flag; false leaves the registry at once. Registering waits for the load.
    void StoreRemanent(bool value) {
        remanent_ = value;
        if (!value) UnregisterRemanent(this);
    }
    // The end of loading every kind shares.
    void FinishRemanentLoad() {
        loading_ = false;
        if (remanent_) RegisterRemanent(this);
    }
    [[nodiscard]] bool ChangeIsUsers() const { return remanent_ && !restoring_ && !loading_; }

    // Sets Restoring for the scope, cleared also when an exception passes.
    class RestoringScope {
    public:
        explicit RestoringScope(RemanentControlBase& control) : control_(control) {
            control_.restoring_ = true;
        }
        ~RestoringScope() { control_.restoring_ = false; }
        RestoringScope(const RestoringScope&) = delete;
        RestoringScope& operator=(const RestoringScope&) = delete;

    private:
        RemanentControlBase& control_;
    };

    bool remanent_ = false;
    bool modified_ = false;
    bool restoring_ = false;
    bool restored_ = false;
    bool loading_ = true;
};

}  // namespace camvex
