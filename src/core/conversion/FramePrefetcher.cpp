// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/FramePrefetcher.h"

#include <limits>

#include "base/Errors.h"
#include "scene/TSceneArchive.h"

namespace camvex {

FramePrefetcher::FramePrefetcher(TSceneArchive& archive, std::int32_t frameCount, bool planes, bool decode)
    : archive_(archive), frameCount_(frameCount), planes_(planes), decode_(decode) {
    if (frameCount_ <= 0) return;
    requested_ = 0;
    reader_ = std::thread([this] { ReadLoop(); });
}

FramePrefetcher::~FramePrefetcher() {
    if (!reader_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    reader_.join();  // a read in flight finishes first
}

void FramePrefetcher::ReadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || requested_ > loaded_; });
        if (stopping_) return;
        const std::int32_t index = loaded_ + 1;
        lock.unlock();
        // The slot is the reader's alone until `loaded_` says it is done: Next hands it out only then.
        Load(index, frames_[static_cast<std::size_t>(index % 2)]);
        lock.lock();
        loaded_ = index;
        changed_.notify_all();
    }
}

void FramePrefetcher::Load(std::int32_t index, Frame& frame) {
    frame.readError = nullptr;
    frame.decodeError = nullptr;
    frame.inPlanes = false;
    try {
        archive_.ReadFrame(index, frame.image, frame.captureTime, frame.gapDays);
        frame.nextCaptureTime = index + 1 < frameCount_ ? archive_.CaptureTimeOf(index + 1)
                                                        : std::numeric_limits<double>::quiet_NaN();
    } catch (...) {
        frame.readError = std::current_exception();
        return;
    }
    if (!decode_) return;
    if (planes_) {
        // Whatever the planes do not take (or fail at) goes the ordinary way, which reports faults.
        try {
            frame.inPlanes = frame.image.DecodeYuv420(frame.planes);
        } catch (...) {
            frame.inPlanes = false;
        }
        if (frame.inPlanes) return;
    }
    try {
        (void)frame.image.DecodedBitmap();
    } catch (...) {
        frame.decodeError = std::current_exception();
    }
}

FramePrefetcher::Frame& FramePrefetcher::Next() {
    if (nextIndex_ >= frameCount_) throw Exception("FramePrefetcher.Next beyond the last frame");
    const std::int32_t index = nextIndex_++;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, index] { return loaded_ >= index; });
    // The slot of the frame handed out before this one is free again: read the one after.
    if (index + 1 < frameCount_) {
        requested_ = index + 1;
        changed_.notify_all();
    }
    return frames_[static_cast<std::size_t>(index % 2)];
}

}  // namespace camvex
