// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One owner for a POSIX file descriptor, and the write loop every raw descriptor write needs.

#include <string_view>
#include <utility>

namespace camvex {

// Owns a descriptor (or none: -1) and closes it when destroyed; movable, not copyable.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
    UniqueFd(UniqueFd&& other) noexcept : descriptor_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    [[nodiscard]] int Get() const { return descriptor_; }
    [[nodiscard]] bool Valid() const { return descriptor_ >= 0; }
    // Gives the descriptor up without closing it.
    [[nodiscard]] int Release() { return std::exchange(descriptor_, -1); }
    // Closes the owned descriptor (if any) and takes `descriptor` instead.
    void Reset(int descriptor = -1);
    // Closes now, so the caller sees a failing close (a late write error on some file systems);
    // false with errno set when it fails.
    [[nodiscard]] bool Close();

private:
    int descriptor_ = -1;
};

// Writes every byte, resuming after signals and short writes. False when the descriptor takes no
// more; errno then says why (EIO when write reported no progress without an error).
[[nodiscard]] bool WriteAll(int descriptor, std::string_view bytes);

}  // namespace camvex
