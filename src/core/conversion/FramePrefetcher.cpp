#include "conversion/FramePrefetcher.h"

#include "general/Errors.h"
#include "scene/TSceneArchive.h"

namespace camvex {

FramePrefetcher::FramePrefetcher(TSceneArchive& archive, std::int32_t frameCount)
    : archive_(archive), frameCount_(frameCount) {
    if (frameCount_ > 0) Start(0);
}

FramePrefetcher::~FramePrefetcher() {
    if (pending_.valid()) pending_.wait();
}

void FramePrefetcher::Start(std::int32_t index) {
    Frame& frame = frames_[static_cast<std::size_t>(index % 2)];
    pending_ = std::async(std::launch::async, [this, index, &frame] {
        frame.readError = nullptr;
        frame.decodeError = nullptr;
        try {
            archive_.ReadFrame(index, frame.image, frame.captureTime, frame.gapDays);
        } catch (...) {
            frame.readError = std::current_exception();
            return;
        }
        try {
            (void)frame.image.DecodedBitmap();
        } catch (...) {
            frame.decodeError = std::current_exception();
        }
    });
}

FramePrefetcher::Frame& FramePrefetcher::Next() {
    if (nextIndex_ >= frameCount_ || !pending_.valid())
        throw Exception("FramePrefetcher.Next beyond the last frame");
    pending_.get();
    Frame& frame = frames_[static_cast<std::size_t>(nextIndex_ % 2)];
    ++nextIndex_;
    if (nextIndex_ < frameCount_) Start(nextIndex_);
    return frame;
}

}  // namespace camvex
