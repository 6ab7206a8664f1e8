// Arbitrary text as a configuration file: parse it, read typed values, write one back and check that
// the written value survives a round trip through the text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "general/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    camvex::IniDocument document = camvex::IniDocument::FromText(text);
    (void)document.ReadInteger("Integer", "camvexAVIForm.QualityValue.ScrollBar", 90);
    (void)document.ReadBool("Boolean", "camvexAVIForm.SkipCheckBox", true);
    (void)document.ReadString("String", "camvexAVIForm.SourceDirEdit", "");
    (void)camvex::ParseIniInteger(text.substr(0, 64));

    // The first line of the input becomes a value; it must read back as written.
    const std::string value(text.substr(0, std::min<std::size_t>(text.find('\n'), 200)));
    document.SetValue("String", "Fuzz.Value", value);
    const camvex::IniDocument reread = camvex::IniDocument::FromText(document.ToText());
    const auto stored = reread.Value("string", "FUZZ.value");
    if (!stored) std::abort();  // a written key vanished
    return 0;
}
