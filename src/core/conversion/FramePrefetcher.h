#pragma once
// Reads and decodes the frames of one scene archive one frame ahead of the run, on a second
// thread: while frame k is stamped, compressed and written, frame k + 1 is read and decoded, so
// the two costs overlap on two cores. Two frames are held at most, whatever the archive's length.

#include <array>
#include <cstdint>
#include <exception>
#include <future>

#include "jpeg/TJPEGImage.h"

namespace camvex {

class TSceneArchive;

class FramePrefetcher {
public:
    struct Frame {
        TJPEGImage image;  // decoded already, unless decodeError is set
        double captureTime = 0.0;
        double gapDays = 0.0;
        std::exception_ptr readError;    // ReadFrame failed: nothing else is valid
        std::exception_ptr decodeError;  // the first DecodedBitmap request failed with this
    };

    // Starts reading frame 0 at once.
    FramePrefetcher(TSceneArchive& archive, std::int32_t frameCount);
    // Waits for a read in flight, so the archive and the frames are never left in use.
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // The next frame in order (0, 1, ...): waits until it is read and starts reading the one after.
    // The frame stays valid until the following call.
    Frame& Next();

private:
    void Start(std::int32_t index);

    TSceneArchive& archive_;
    std::int32_t frameCount_;
    std::int32_t nextIndex_ = 0;
    std::array<Frame, 2> frames_;
    std::future<void> pending_;  // declared last: destroyed (joined) before the frames
};

}  // namespace camvex
