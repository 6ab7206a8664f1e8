// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/RunPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>

#include "base/Errors.h"
#include "base/FileSize.h"
#include "conversion/PathListing.h"
#include "evidence/Manifest.h"
#include "scene/TSceneArchive.h"

namespace camvex {
namespace {

std::int64_t ModificationNs(const struct stat& status) {
    // Seconds and nanoseconds combined, so an AVI and its archives compare to the nanosecond.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

}  // namespace

std::string GroupAviPath(const std::string& sourceDir, const std::string& destDir,
                         const std::string& firstEntry, bool oneAviPerDay) {
    const std::string dest = ExcludeBackslash(destDir);
    const std::string mirrorPath = dest + firstEntry;
    // destDir "/out/" and firstEntry "/d1/a.sce" give "/out/d1/a.avi".
    if (!oneAviPerDay) return ChangeExtension(mirrorPath, ".avi");
    // An entry in a subfolder has a DirectoryPart longer than "/": "/d1/a.sce" gives
    // "/out/d1.avi". Only entries directly in the source folder (DirectoryPart "/") go past this
    // line.
    if (DirectoryPart(firstEntry).size() > 1) return ExcludeBackslash(DirectoryPart(mirrorPath)) + ".avi";
    // Named after the source folder and kept inside the destination, never beside it: that would
    // be outside what the user gave the run.
    std::error_code error;
    // weakly_canonical resolves "." and ".." and a trailing separator, so "/rec/src/" or
    // "/rec/src/x/.." both yield "src"; the root folder has no file name and throws.
    const std::string sourceName =
        std::filesystem::weakly_canonical(std::filesystem::absolute(sourceDir, error), error)
            .filename()
            .string();
    if (sourceName.empty() || error)
        throw Exception("The source folder " + sourceDir + " has no name to call its AVI file after");
    return dest + kPathSeparator + sourceName + ".avi";
}

AviAge AgeOfAvi(const std::string& avi, const std::vector<std::string>& sourcePaths, bool manifestRequired) {
    struct stat aviStatus {};
    // Anything that is not there or not a regular file counts as missing.
    if (::stat(avi.c_str(), &aviStatus) != 0 || !S_ISREG(aviStatus.st_mode)) return AviAge::Missing;
    for (const std::string& source : sourcePaths) {
        // Both the data file and its index are checked; a source that cannot be stat'ed is passed
        // over, and an equal time does not make the AVI older.
        for (const std::string& file : {source, TSceneArchive::IndexFileNameFor(source).string()}) {
            struct stat status {};
            if (::stat(file.c_str(), &status) == 0 && ModificationNs(status) > ModificationNs(aviStatus))
                return AviAge::Older;
        }
    }
    // The manifest is checked only once every timestamp has passed.
    if (manifestRequired && !evidence::ManifestMatches(avi)) return AviAge::Older;
    return AviAge::UpToDate;
}

RunPlan PlanRun(const std::string& sourceDir, const std::string& destDir, bool oneAviPerDay,
                bool skipExisting, const Shard& shard, bool manifestRequired) {
    std::vector<std::string> entries;
    // The prefix "/" makes each entry begin with a separator, which DirectoryPart and GroupAviPath
    // rely on.
    ListFiles(sourceDir, "*.sce", entries, std::string(1, kPathSeparator));
    SortSceneFiles(entries);
    RunPlan plan;
    plan.files = static_cast<int>(std::min<std::size_t>(entries.size(), std::numeric_limits<int>::max()));
    // Groups are counted over the whole tree, so the positions match those InShard uses for every
    // worker.
    const std::vector<EntryGroup> groups = GroupEntries(entries, oneAviPerDay);
    plan.groups = groups.size();
    for (std::size_t position = 0; position < groups.size(); ++position) {
        if (!InShard(position, shard)) continue;
        PlannedGroup planned;
        planned.position = position;
        for (std::size_t entry = groups[position].first; entry < groups[position].end; ++entry)
            planned.sources.push_back(ExcludeBackslash(sourceDir) + entries[entry]);
        try {
            // A name that cannot be made is recorded as a problem; the group stays planned with an
            // empty avi, and the skip check is not run for it.
            planned.avi = GroupAviPath(sourceDir, destDir, entries[groups[position].first], oneAviPerDay);
        } catch (const std::exception& error) {
            planned.problems.push_back(error.what());
        }
        if (skipExisting && !planned.avi.empty()) {
            const AviAge age = AgeOfAvi(planned.avi, planned.sources, manifestRequired);
            if (age == AviAge::UpToDate) {
                // Up-to-date groups are counted but not planned, and add neither bytes nor frames.
                ++plan.upToDate;
                continue;
            }
            planned.outOfDate = age == AviAge::Older;
        }
        for (const std::string& source : planned.sources) {
            planned.sourceBytes += FileBytes(source);
            try {
                // An archive whose index cannot be read adds its problem and no frames; the
                // group's other archives still count.
                planned.frames += TSceneArchive(source).GetFrameCount();
            } catch (const std::exception& error) {
                planned.problems.push_back(source + ": " + error.what());
            }
        }
        plan.sourceBytes += planned.sourceBytes;
        plan.frames += planned.frames;
        plan.toConvert.push_back(std::move(planned));
    }
    return plan;
}

}  // namespace camvex
