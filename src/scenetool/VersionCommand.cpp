// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool version: which program and libraries this build uses.

#include <iostream>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <jpeglib.h>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "runtimejpeg/IjlBinding.h"

namespace {

// The licence block also ends up in the manual page, which help2man makes from this output.
constexpr const char* kLicence =
    "Copyright (C) 2026 camvex developers\n"
    "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// The entry that main's RunCommand finds by the first argument "version"; Canonical in main also
// turns a leading "--version" into it, so both spellings print the same text.
const scenetool::CommandRegistration kVersion{
    "version",
    {.summary = "Prints the version of the program and of the libraries it uses (also scenetool --version).",
     .run =
         [](const scenetool::ParsedArguments& parsed) {
             // Any positional argument is a usage error, so RunCommand prints "scenetool version:
             // takes no arguments" and returns kExitUsage.
             if (!parsed.positional.empty()) throw scenetool::UsageError{"takes no arguments"};
             // The run-time JPEG line is chosen in this order: not loaded gives "not bound";
             // loaded with UseIJL() true gives "bound, used"; loaded otherwise gives "bound, not
             // used (NoIJL)". NoIJL is one of the switches main removes from the command's
             // arguments.
             std::cout << "scenetool (camvex AVI Converter) " << CAMVEX_VERSION << "\n"
                       << kLicence << "libjpeg interface " << JPEG_LIB_VERSION << "\n"
                       << "libavcodec " << LIBAVCODEC_IDENT << "\n"
                       << "run-time JPEG library " << camvex::IjlLibraryName() << ": "
                       << (!camvex::IJLLoaded() ? "not bound"
                           : camvex::UseIJL()   ? "bound, used"
                                                : "bound, not used (NoIJL)")
                       << "\n";
             // Reached only after the whole text is written.
             return scenetool::kExitOk;
         },
     .examples = {"--version"}}};

}  // namespace
