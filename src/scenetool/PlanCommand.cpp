// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool plan: what `scenetool convert` would convert, without converting, to size a job.

#include <filesystem>
#include <iostream>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "ConvertOptions.h"
#include "JsonText.h"
#include "base/Errors.h"
#include "conversion/RunPlan.h"

namespace scenetool {
namespace {

// Keys in alphabetical order (nlohmann::json's own), as scripts reading the plan know it.
void PrintJson(const camvex::RunPlan& plan) {
    // Plain nlohmann::json sorts its keys, unlike the ordered Json type that other commands print.
    nlohmann::json groups = nlohmann::json::array();
    for (const camvex::PlannedGroup& group : plan.toConvert) {
        // Sizes are cast to a signed 64-bit integer, so each one is written as a JSON integer.
        groups.push_back({{"position", static_cast<std::int64_t>(group.position)},
                          {"avi", group.avi},
                          {"out_of_date", group.outOfDate},
                          {"sources", group.sources},
                          {"source_bytes", static_cast<std::int64_t>(group.sourceBytes)},
                          {"frames", static_cast<std::int64_t>(group.frames)},
                          {"problems", group.problems}});
    }
    const nlohmann::json json{{"files", plan.files},
                              {"groups", static_cast<std::int64_t>(plan.groups)},
                              {"up_to_date", static_cast<std::int64_t>(plan.upToDate)},
                              {"source_bytes", static_cast<std::int64_t>(plan.sourceBytes)},
                              {"frames", static_cast<std::int64_t>(plan.frames)},
                              {"convert", groups}};
    // JsonText writes the object compactly and escapes file-name bytes that are not UTF-8, so a
    // reader can get them back.
    std::cout << JsonText(json) << "\n";
}

void PrintTable(const camvex::RunPlan& plan) {
    for (const camvex::PlannedGroup& group : plan.toConvert) {
        // The word "archive" becomes plural for any count other than one.
        std::cout << "#" << group.position << " " << group.avi << "  " << group.sources.size()
                  << (group.sources.size() == 1 ? " archive, " : " archives, ") << group.sourceBytes
                  << " bytes, " << group.frames << " frames" << (group.outOfDate ? ", out of date" : "")
                  << "\n";
        // Each index that could not be read is listed under its group, and later turns the exit
        // status into a failure.
        for (const std::string& problem : group.problems) std::cout << "  unreadable: " << problem << "\n";
    }
    // The totals line counts only the groups to convert, against all groups in the tree.
    std::cout << plan.toConvert.size() << " AVI files to convert (" << plan.upToDate << " up to date) of "
              << plan.groups << " in the tree; " << plan.sourceBytes << " bytes, " << plan.frames
              << " recorded frames\n";
}

int RunPlanCommand(const ParsedArguments& arguments) {
    if (arguments.positional.size() != 2) throw UsageError{"needs a source and a destination folder"};
    // Without --shard, a default-constructed Shard is passed.
    const camvex::Shard shard =
        arguments.Option("--shard") ? ParseShard("--shard", *arguments.Option("--shard")) : camvex::Shard{};
    const std::string& source = arguments.positional[0];
    std::error_code error;
    // With an error_code, a missing or unreadable folder gives false instead of throwing, and the
    // second argument false goes with this usage error.
    if (!std::filesystem::is_directory(source, error))
        throw UsageError{"source folder " + source + " does not exist", false};
    // The skip flag is the inverse of --no-skip, so up-to-date AVI files are left out unless
    // --no-skip is given.
    const camvex::RunPlan plan =
        camvex::PlanRun(source, arguments.positional[1], arguments.Has("--one-avi-per-day"),
                        !arguments.Has("--no-skip"), shard, arguments.Has("--manifest"));
    if (arguments.Has("--json")) {
        PrintJson(plan);
    } else {
        PrintTable(plan);
    }
    // The output is flushed before the stream is tested, so a write that failed, such as one to a
    // full disk or a closed pipe, raises an error instead of exiting 0.
    std::cout << std::flush;
    if (!std::cout) throw camvex::Exception("could not write the plan");
    // Any group with problems gives a failure exit, but only after the whole plan has been
    // printed.
    for (const camvex::PlannedGroup& group : plan.toConvert) {
        if (!group.problems.empty()) return kExitFailure;
    }
    return kExitOk;
}

const CommandRegistration kPlan{
    "plan",
    {.summary =
         "Lists the AVI files that scenetool convert would write for SOURCE and DEST (missing or older "
         "than their archives), in the order it writes them, with their archives' bytes and frames, "
         "to size a job before it starts.",
     .synopses = {"[OPTION]... SOURCE DEST"},
     .options = {{"one-avi-per-day", "", "one AVI file per source folder, as convert --one-avi-per-day"},
                 {"no-skip", "", "list every AVI file, as convert --no-skip converts them all again"},
                 {"manifest", "",
                  "an AVI file without its matching manifest is out of date, as convert --manifest writes it "
                  "again"},
                 ShardOptionSpec(),
                 {"json", "", "one JSON object on stdout: totals and one entry per AVI file to convert"}},
     .run = RunPlanCommand,
     .notes =
         "Each AVI file shows its position (#K) in the sorted list of all the tree's AVI files: convert "
         "--shard K/N takes the positions that leave K when divided by N. Frames are the recorded ones; a "
         "real-time run repeats frames to fill the gaps between them.",
     .exitCodes = {{kExitOk, "the plan was listed"},
                   {kExitFailure, "an archive's index could not be read (the run would fail on it)"},
                   {kExitUsage, "bad usage or no source folder"}},
     .examples = {"plan /srv/recordings /srv/video",
                  "plan --one-avi-per-day --json /srv/recordings /srv/video"}}};

}  // namespace
}  // namespace scenetool
