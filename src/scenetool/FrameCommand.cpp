// SPDX-License-Identifier: GPL-3.0-or-later
// scenetool frame: one decoded frame of a scene archive as a bitmap file (a still for a report).

#include <iostream>
#include <string>

#include "Arguments.h"
#include "CommandRegistry.h"
#include "base/DateTime.h"
#include "bitmap/BitmapFile.h"
#include "jpeg/TJPEGImage.h"
#include "scene/TSceneArchive.h"

namespace {

// Exactly three positionals are required; any other count throws UsageError before the archive is
// opened.
const scenetool::CommandRegistration kFrame{
    "frame",
    {.summary = "Writes frame K of a scene archive, decoded, as a bitmap file (a still for a report).",
     .synopses = {"FILE.sce K OUT.bmp"},
     .run =
         [](const scenetool::ParsedArguments& parsed) {
             if (parsed.positional.size() != 3) throw scenetool::UsageError{"expects FILE.sce K OUT.bmp"};
             scenetool::RequireExistingFile(parsed.positional[0]);
             // K is read as a signed 32-bit number and passed to ReadFrame as the frame's index,
             // counting from 0 as the notes say.
             const auto index = scenetool::ParseNumber<std::int32_t>(parsed.positional[1], "frame number");
             camvex::TSceneArchive archive(parsed.positional[0]);
             camvex::TJPEGImage image;
             double time = 0;
             double gap = 0;
             // ReadFrame fills image, time and gap for frame index; the capture time is printed
             // below and gap is not used. An exception from the read or the decode ends the
             // command.
             archive.ReadFrame(index, image, time, gap);
             // LastDecodeClean is read after DecodedBitmap, so it describes this decode; a decode
             // that was not clean adds "(damaged data)" to the report line.
             const camvex::Bitmap& bitmap = image.DecodedBitmap();
             camvex::WriteBitmapFile(bitmap, std::filesystem::path(parsed.positional[2]));
             std::cout << parsed.positional[2] << ": frame " << index << " captured "
                       << camvex::FormatDateTime(time) << ", " << bitmap.Width() << " x " << bitmap.Height()
                       << ", " << bitmap.BitsPerPixel() << " bits"
                       << (image.LastDecodeClean() ? "" : " (damaged data)") << "\n";
             return scenetool::kExitOk;
         },
     .notes = "K counts from 0; scenetool info lists the frames.",
     .examples = {"frame cam1.sce 0 first.bmp"}}};

}  // namespace
