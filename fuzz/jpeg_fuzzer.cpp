// Arbitrary bytes as one JPEG frame, decoded with each setting the program can use.

#include <cstdint>
#include <vector>

#include "general/Errors.h"
#include "jpeg/TJPEGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    // The last byte picks the settings, so the corpus explores them together with the data.
    const std::uint8_t settings = bytes[size - 1];
    camvex::TJPEGImage image;
    image.SetPaletteOutput((settings & 1) != 0);
    image.SetFastDecode((settings & 2) != 0);
    image.SetShowProgressive((settings & 4) != 0);
    image.SetForceGray((settings & 8) != 0);
    image.SetScaleShift((settings >> 4) & 3);
    try {
        image.LoadJPEG(std::vector<std::uint8_t>(bytes, bytes + size - 1));
        (void)image.DecodedBitmap();
        (void)image.LastDecodeClean();
    } catch (const camvex::Exception&) {
    }
    return 0;
}
