// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings a conversion run reads. The window answers from a copy of its controls made at
// Convert (only the preview and the CPU pause follow their controls during the run), the command
// line from its options. The run asks again at every use it makes of a value (see the comments),
// so a value that may change during a run takes effect at its next use.

#include <string>

#include "conversion/RunGroups.h"

namespace camvex {

class TCompressor;

class ConversionSettings {
public:
    virtual ~ConversionSettings() = default;

    // The codec of the selected item; nullptr when there is none. Read once, at the start.
    [[nodiscard]] virtual TCompressor* Compressor() const = 0;
    // Percent, 1..100. Read once, at the start.
    [[nodiscard]] virtual int QualityPercent() const = 0;
    // Frames per second of the AVI stream. Read once, at the start: the output clock of the run
    // follows the capture clock at this rate.
    [[nodiscard]] virtual int FrameRate() const = 0;
    // Read at the start (listing), at every file and when a failure is logged.
    [[nodiscard]] virtual std::string SourceDir() const = 0;
    // Read at every file.
    [[nodiscard]] virtual std::string DestDir() const = 0;
    // Skip files whose AVI exists. Read at every file.
    [[nodiscard]] virtual bool SkipExisting() const = 0;
    // One AVI per folder instead of one per file. Read twice at every converted file.
    [[nodiscard]] virtual bool OneAviPerDay() const = 0;
    // The following four are read at every written frame (the preview at every source frame).
    [[nodiscard]] virtual bool UseTimeStamp() const = 0;
    [[nodiscard]] virtual int CpuPauseMs() const = 0;
    [[nodiscard]] virtual bool Realtime() const = 0;
    [[nodiscard]] virtual bool Preview() const = 0;
    // Frames from one key frame to the next for codecs with inter frames; 0: one a second (the
    // frame rate). Read once, at the start.
    [[nodiscard]] virtual int KeyFrameInterval() const { return 0; }
    // Write NAME.avi.manifest.json beside every AVI. Read once, at the start.
    [[nodiscard]] virtual bool WriteManifest() const { return false; }
    // An OpenSSH private key file that signs every manifest (empty: none). Read once, at the start.
    [[nodiscard]] virtual std::string ManifestSigningKey() const { return {}; }
    // The program version a manifest names.
    [[nodiscard]] virtual std::string ProgramVersion() const { return {}; }
    // Read once, at the end of the run.
    [[nodiscard]] virtual bool AutoRestart() const = 0;
    [[nodiscard]] virtual int RestartPauseMinutes() const = 0;
    // A failing file is logged and the run goes on with the next file instead of cancelling.
    // The window keeps the classic behaviour (false); the command line offers it as an option.
    [[nodiscard]] virtual bool KeepGoing() const { return false; }
    // The share of the tree's groups this run converts when several workers convert one tree
    // (the command line's --shard K/N); the window converts the whole tree. Read once, at the start.
    [[nodiscard]] virtual Shard RunShard() const { return {}; }
};

}  // namespace camvex
