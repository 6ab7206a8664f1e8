#include "vfw/CodecInfo.h"

namespace camvex {

// Byte i becomes character i, so zero bytes stay and the length is always four.
std::string FourCCToString(std::uint32_t code) {
    std::string text(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) text[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return text;
}

}  // namespace camvex
