// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/UniqueFd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace camvex {
namespace {

// F_GETFD returns -1 for a descriptor that is not open.
bool IsOpen(int descriptor) { return ::fcntl(descriptor, F_GETFD) != -1; }

TEST(UniqueFd, ClosesOnceWhateverHappensToTheOwner) {
    const int raw = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd first(raw);
        // The move leaves first empty, so only one owner is left to close raw.
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), raw);
        UniqueFd third;
        // Move assignment into an empty owner. raw stays open until third leaves the scope.
        third = std::move(second);
        EXPECT_TRUE(IsOpen(raw));
    }
    // Closed by third's destructor at the end of the scope.
    EXPECT_FALSE(IsOpen(raw));

    UniqueFd closedEarly(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int early = closedEarly.Get();
    EXPECT_TRUE(closedEarly.Close());
    EXPECT_FALSE(IsOpen(early));
    // Close on an owner that holds nothing still reports success.
    EXPECT_TRUE(closedEarly.Close()) << "nothing left to close";

    UniqueFd released(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Release hands back the number and gives up ownership, so resetting released leaves it open
    // and the test closes it itself.
    const int kept = released.Release();
    released = UniqueFd();
    EXPECT_TRUE(IsOpen(kept));
    ::close(kept);
}

// More than a pipe holds: the writer must resume after each short write.
TEST(WriteAll, DeliversEveryByteThroughShortWrites) {
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    // 1 MiB is more than a pipe buffers at once, so WriteAll must wait for the reader and resume.
    std::string payload(1 << 20, '\0');
    // i * 7 cut down to a char varies from byte to byte, so a dropped or repeated chunk changes
    // the received string.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
    std::string received;
    std::thread reader([&] {
        char chunk[4096];
        // read returns 0 at end of file, which only comes once the write end is closed.
        for (ssize_t got; (got = ::read(readEnd.Get(), chunk, sizeof chunk)) > 0;)
            received.append(chunk, got);
    });
    const bool written = WriteAll(writeEnd.Get(), payload);
    // Closing the write end is what ends the reader's loop, so it must come before join.
    EXPECT_TRUE(writeEnd.Close());
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, payload);
}

TEST(WriteAll, AFullDeviceFailsWithItsReason) {
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    if (!full.Valid()) GTEST_SKIP() << "no /dev/full here";
    // errno is cleared so the check below sees only what WriteAll left.
    errno = 0;
    EXPECT_FALSE(WriteAll(full.Get(), "frame"));
    // /dev/full fails every write with ENOSPC, and WriteAll leaves that in errno.
    EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
}  // namespace camvex
