// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads and decodes the frames of one scene archive one frame ahead of the run, on a second
// thread: while frame k is stamped, compressed and written, frame k + 1 is read and decoded, so
// the two costs overlap on two cores. Two frames are held at most, whatever the archive's length.
// One reader thread serves the whole archive (a thread per frame costs its start every frame).

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

#include "bitmap/YuvFrame.h"
#include "jpeg/TJPEGImage.h"

namespace camvex {

class TSceneArchive;

class FramePrefetcher {
public:
    struct Frame {
        // Decoded already, unless decodeError is set, the planes hold the picture or the
        // prefetcher does not decode.
        TJPEGImage image;
        YuvFrame planes;
        bool inPlanes = false;  // the picture was decoded into `planes`, not into the image's bitmap
        double captureTime = 0.0;
        double gapDays = 0.0;  // the next record's interval field; 0 after the last record
        // The next record's capture time; NaN for the archive's last frame.
        double nextCaptureTime = std::numeric_limits<double>::quiet_NaN();
        std::exception_ptr readError;    // ReadFrame failed: nothing else is valid
        std::exception_ptr decodeError;  // the first DecodedBitmap request failed with this
    };

    // Starts reading frame 0 at once. With `planes`, 4:2:0 colour frames are decoded into YCbCr
    // planes (for a codec that takes them); the others, and every frame while the run-time JPEG
    // library is in use, still into the image's bitmap. Without `decode` the frames are only read
    // (a codec that keeps the camera's JPEG data decodes only the frames it cannot keep).
    FramePrefetcher(TSceneArchive& archive, std::int32_t frameCount, bool planes = false, bool decode = true);
    // Waits for a read in flight, so the archive and the frames are never left in use.
    ~FramePrefetcher();
    FramePrefetcher(const FramePrefetcher&) = delete;
    FramePrefetcher& operator=(const FramePrefetcher&) = delete;

    // The next frame in order (0, 1, ...): waits until it is read and starts reading the one after.
    // The frame stays valid until the following call.
    Frame& Next();

private:
    void ReadLoop();
    void Load(std::int32_t index, Frame& frame);

    TSceneArchive& archive_;
    std::int32_t frameCount_;
    bool planes_;
    bool decode_;
    std::int32_t nextIndex_ = 0;  // the frame Next hands out next
    std::array<Frame, 2> frames_;

    // The reader loads frame `requested_` when it is above `loaded_`; both only rise.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int32_t requested_ = -1;
    std::int32_t loaded_ = -1;
    bool stopping_ = false;
    std::thread reader_;  // declared last: started after, and joined before, everything above
};

}  // namespace camvex
