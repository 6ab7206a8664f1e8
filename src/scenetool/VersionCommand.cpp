// scenetool version: which program and libraries this build uses.

#include <iostream>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <jpeglib.h>

#include "CommandRegistry.h"

namespace {

const scenetool::CommandRegistration kVersion{
    "version",
    {"print the program and library versions",
     [](const std::vector<std::string>& arguments) {
         if (!arguments.empty()) throw scenetool::UsageError{"takes no arguments"};
         std::cout << "scenetool (camvex AVI Converter) " << CAMVEX_VERSION << "\n"
                   << "libjpeg interface " << JPEG_LIB_VERSION << "\n"
                   << "libavcodec " << LIBAVCODEC_IDENT << "\n";
         return scenetool::kExitOk;
     }}};

}  // namespace
