// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scene trees, fakes of the window's side of a run and readers of written AVIs for the conversion tests.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "ProgramRun.h"
#include "SceneFixtures.h"
#include "base/DateTime.h"
#include "bitmap/Bitmap.h"
#include "compressor/CompressorList.h"
#include "conversion/ConversionSettings.h"
#include "conversion/Overlay.h"
#include "conversion/OverlayCanvas.h"
#include "conversion/RunObserver.h"
#include "jpeg/TJPEGImage.h"

namespace camvex::conversiontest {

using TempFolder = test_support::TempDir;

inline constexpr double kSecond = 1.0 / 86400.0;

// A JPEG of a width x height picture whose colour depends on `shade` (gray when asked).
inline std::vector<std::uint8_t> MakeJpeg(int width, int height, int shade, bool gray = false) {
    Bitmap bitmap(width, height, PixelFormat::Bgr24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.Row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(shade + x);
            row[3 * x + 1] = static_cast<std::uint8_t>(shade * 2 + y);
            row[3 * x + 2] = static_cast<std::uint8_t>(shade * 3);
        }
    }
    TJPEGImage image;
    image.SetForceGray(gray);
    image.Assign(bitmap);
    image.Compress();
    return image.JpegBytes();
}

struct PictureRecipe {
    double gapToNextDays = kSecond;  // how long this frame stands (ignored for the last frame: 0)
    int width = 64;
    int height = 48;
    bool gray = false;
    bool corrupt = false;  // bytes that are no JPEG
};

inline double StartTime() { return EncodeDateTime(CalendarTime{2006, 5, 4, 10, 0, 0, 0}); }

// Writes a scene archive whose frame f stands for frames[f].gapToNextDays.
inline void WriteArchive(const std::filesystem::path& file, const std::vector<PictureRecipe>& frames) {
    std::vector<test_support::FrameRecipe> recorded;
    double time = StartTime();
    double interval = 0.0;
    int shade = 10;
    for (const PictureRecipe& frame : frames) {
        time += interval;
        recorded.push_back({frame.corrupt ? std::vector<std::uint8_t>(100, 0x42)
                                          : MakeJpeg(frame.width, frame.height, shade, frame.gray),
                            time, interval});
        interval = frame.gapToNextDays;
        shade += 20;
    }
    test_support::WriteArchive(file, recorded);
}

// A table row that does something to an archive on disk (by its data file), named for the report.
struct ArchiveChange {
    const char* name;
    std::function<void(const std::filesystem::path& dataFile)> apply;
};

inline void PrintTo(const ArchiveChange& row, std::ostream* out) { *out << row.name; }

inline std::vector<PictureRecipe> Frames(int count, double gapDays = kSecond) {
    return std::vector<PictureRecipe>(static_cast<std::size_t>(count), PictureRecipe{gapDays});
}

struct AviFacts {
    int frames = -1;  // counted by decoding every frame
    int width = 0;
    int height = 0;
};

// What ffprobe, an independent reader, finds in an AVI file.
inline AviFacts ProbeAvi(const std::filesystem::path& file) {
    const std::string output =
        test_support::RunTool("ffprobe",
                              {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                               "stream=nb_read_frames,width,height", "-of", "csv=p=0", file.string()})
            .out;
    AviFacts facts;
    if (std::sscanf(output.c_str(), "%d,%d,%d", &facts.width, &facts.height, &facts.frames) != 3)
        facts.frames = -1;
    return facts;
}

// A JPEG whose header loads but whose picture the decoder refuses: the frame header claims a
// size far beyond the bitmap limits.
inline std::vector<std::uint8_t> OversizedJpeg() {
    return test_support::WithFrameSize(MakeJpeg(64, 48, 10), 65280, 65280);
}

// The first codec that writes Motion JPEG: every frame a key frame, fast for small pictures.
inline TCompressor* TestCompressor() {
    if (CompressorList().empty()) CompressorUnitStartUp();
    return FindCompressor("mjpeg");
}

struct FakeSettings : ConversionSettings {
    TCompressor* compressor = nullptr;
    int qualityPercent = 90;
    int frameRate = 10;
    std::string sourceDir;
    std::string destDir;
    bool skipExisting = true;
    bool oneAviPerDay = false;
    bool useTimeStamp = true;
    int cpuPauseMs = 0;
    bool realtime = true;
    bool preview = true;
    bool autoRestart = false;
    int restartPauseMinutes = 30;
    bool keepGoing = false;

    TCompressor* Compressor() const override { return compressor; }
    int QualityPercent() const override { return qualityPercent; }
    int FrameRate() const override { return frameRate; }
    std::string SourceDir() const override { return sourceDir; }
    std::string DestDir() const override { return destDir; }
    bool SkipExisting() const override { return skipExisting; }
    bool OneAviPerDay() const override { return oneAviPerDay; }
    bool UseTimeStamp() const override { return useTimeStamp; }
    int CpuPauseMs() const override { return cpuPauseMs; }
    bool Realtime() const override { return realtime; }
    bool Preview() const override { return preview; }
    bool AutoRestart() const override { return autoRestart; }
    int RestartPauseMinutes() const override { return restartPauseMinutes; }
    bool KeepGoing() const override { return keepGoing; }
};

// Records the events of a run as the window would show them.
struct FakeObserver : RunObserver, FramePreview {
    std::vector<std::string> foldersListed;
    int files = -1;  // -1 before the tree is listed
    std::int64_t listedBytes = 0;
    std::string source;  // of the last file started
    std::vector<int> filesStarted;
    std::string destination;            // the last AVI chosen
    RunProgress progress;               // the last one reported
    std::vector<std::string> logLines;  // two per failure, as on the log page
    std::vector<FileOutcome> outcomes;
    int previews = 0;
    int runsFinished = 0;
    std::int64_t restartIntervalMs = -1;
    std::function<void(const RunProgress&)> onProgress;  // what "the user" does meanwhile

    void Listing(const std::string& folder) override { foldersListed.push_back(folder); }
    void RunStarted(int fileCount, std::int64_t bytes) override {
        files = fileCount;
        listedBytes = bytes;
    }
    void FileStarted(int index, const std::string& path) override {
        filesStarted.push_back(index);
        source = path;
    }
    void AviChosen(const std::string& path) override { destination = path; }
    void FrameWritten(const RunProgress& now) override {
        progress = now;
        if (onProgress) onProgress(now);
    }
    void Preview(const Bitmap&) override { ++previews; }
    void Failure(const std::string& path, const std::string& message) override {
        logLines.push_back(path);
        logLines.push_back(message);
    }
    void FileFinished(const FileOutcome& outcome) override { outcomes.push_back(outcome); }
    void RunFinished(const RunSummary&, std::int64_t restartMs) override {
        ++runsFinished;
        if (restartMs >= 0) restartIntervalMs = restartMs;
    }
};

// Records what is drawn; every character is 6 pixels wide and a line 11 high.
struct FakeCanvas : OverlayCanvas {
    struct Text {
        int x;
        int y;
        std::string text;
        RgbColor color;
    };
    std::vector<Text> texts;
    int begins = 0;
    int ends = 0;
    bool drawing = false;

    void BeginDraw(Bitmap&) override {
        ++begins;
        drawing = true;
    }
    TextExtentPx TextExtent(const std::string& text) override {
        return {6 * static_cast<int>(text.size()), 11};
    }
    void TextOut(int x, int y, const std::string& text, RgbColor color) override {
        if (drawing) texts.push_back({x, y, text, color});
    }
    void EndDraw() override {
        ++ends;
        drawing = false;
    }
    std::string RendererName() override { return "fake canvas"; }

    // The time stamps drawn, one per write: the white texts other than the watermark.
    [[nodiscard]] std::vector<std::string> TimeStamps() const {
        std::vector<std::string> stamps;
        for (const auto& text : texts) {
            if (text.color.red == 0xFF && text.text != kWatermarkText) stamps.push_back(text.text);
        }
        return stamps;
    }
};

struct FakeTimeFormatter : TimeFormatter {
    std::string ShortDate(int year, int month, int day) const override {
        char text[32];
        std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
        return text;
    }
    std::string LongTime(int hour, int minute, int second) const override {
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
        return text;
    }
    std::string LocaleName() const override { return "C"; }
    std::string DateFormat() const override { return "dd.MM.yyyy"; }
    std::string TimeFormat() const override { return "HH:mm:ss"; }
};

}  // namespace camvex::conversiontest
