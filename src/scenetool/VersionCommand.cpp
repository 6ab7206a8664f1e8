// scenetool version: which program and libraries this build uses.

#include <iostream>

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <jpeglib.h>

#include "CommandRegistry.h"
#include "ijl/IjlBinding.h"

namespace {

const scenetool::CommandRegistration kVersion{
    "version",
    {"print the program and library versions",
     [](const std::vector<std::string>& arguments) {
         if (!arguments.empty()) throw scenetool::UsageError{"takes no arguments"};
         std::cout << "scenetool (camvex AVI Converter) " << CAMVEX_VERSION << "\n"
                   << "libjpeg interface " << JPEG_LIB_VERSION << "\n"
                   << "libavcodec " << LIBAVCODEC_IDENT << "\n"
                   << "run-time JPEG library " << camvex::IjlLibraryName() << ": "
                   << (!camvex::IJLLoaded() ? "not bound" : camvex::UseIJL() ? "bound, used" : "bound, not used (NoIJL)")
                   << "\n";
         return scenetool::kExitOk;
     }}};

}  // namespace
