// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool codecs [--json]: the compressors in the order the codec list shows them.

#include <iostream>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "JsonText.h"
#include "compressor/CompressorList.h"

namespace {

// Throws UsageError (exit 2) when any operand is given. Otherwise prints either one display line
// per compressor or a JSON array of the same list, and returns 0 in both cases, even when the list
// is empty.
int RunCodecs(const scenetool::ParsedArguments& arguments) {
    if (!arguments.positional.empty()) throw scenetool::UsageError{"takes no arguments"};
    const bool json = arguments.Has("--json");
    // The list is read only after EnumerateCompressors has run. ChooseCompressor in convert takes
    // its default from the front of the same list, so the first line here is the codec convert
    // uses without --codec.
    camvex::EnumerateCompressors();
    const auto& list = camvex::CompressorList();
    if (!json) {
        for (const auto& compressor : list) std::cout << compressor->DisplayText() << "\n";
        return scenetool::kExitOk;
    }
    std::cout << "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& compressor = *list[i];
        const scenetool::Json codec{{"name", compressor.ShortName()},
                                    {"fourcc", compressor.FourCC()},
                                    {"description", compressor.Description()},
                                    {"display", compressor.DisplayText()}};
        // The separator goes before each element, so there is no trailing comma: two codecs give
        // "[\n  {...},\n  {...}\n]".
        std::cout << (i == 0 ? "\n" : ",\n") << "  " << scenetool::JsonLine(codec);
    }
    // An empty list prints "[]" on one line, so the output stays valid JSON.
    std::cout << (list.empty() ? "]\n" : "\n]\n");
    return scenetool::kExitOk;
}

// The CommandRegistration constructor runs during static initialization and stores this Command in
// Commands() under "codecs".
const scenetool::CommandRegistration kCodecs{
    "codecs",
    {.summary = "Lists the video codecs that AVI files can be written with, in the order offered; convert "
                "uses the first unless --codec names another.",
     .synopses = {"[--json]"},
     .options = {{"json", "", "a JSON array of name, FourCC, description and display text on stdout"}},
     .run = RunCodecs,
     .examples = {"codecs", "codecs --json"}}};

}  // namespace
