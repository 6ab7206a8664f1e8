// SPDX-License-Identifier: GPL-3.0-or-later
#include "caseexport/CaseWindow.h"

#include <charconv>
#include <cmath>

#include "base/DateTime.h"
#include "base/Errors.h"

namespace camvex::caseexport {
namespace {

// Longest glob pattern accepted. GlobMatches answers false for anything longer, and ParseMask
// refuses a longer camera pattern, so a pattern typed by a user can only cost bounded work per
// match.
constexpr std::size_t kLongestPattern = 1024;
// Upper bound for each of a mask's four numbers. ParseMask rejects anything larger.
constexpr int kLargestMaskValue = 65535;

// Reads exactly `count` decimal digits starting at `at` into `value`. It fails when the text ends
// too soon or any character there is not a digit. Callers pass at most four digits, so `value`
// stays small. On failure, `value` may already be partly overwritten.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// True only for a non-empty run of ASCII digits. Because an empty run is false,
// StemWithoutTimeSuffix keeps "cam_" whole instead of cutting it after a separator with nothing
// behind it.
bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Accepts eight digits, or the form DDDD?DD?DD where both separators are the same '-' or '_'.
// "2006-05_04" fails because name[4] != name[7]. Month and day values are not range-checked, so
// "20061399" also counts as a day folder.
bool IsDayFolder(std::string_view name) {
    if (name.size() == 8) return AllDigits(name);
    if (name.size() != 10 || name[4] != name[7] || (name[4] != '-' && name[4] != '_')) return false;
    return AllDigits(name.substr(0, 4)) && AllDigits(name.substr(5, 2)) && AllDigits(name.substr(8, 2));
}

// An all-digit stem yields empty, so the camera name then comes from the folders alone. Otherwise
// the last '_' or '-' and the digits after it are dropped: "gate-1200" becomes "gate", while
// "cam_a" stays "cam_a".
std::string StemWithoutTimeSuffix(std::string stem) {
    if (AllDigits(stem)) return {};
    const auto separator = stem.find_last_of("_-");
    if (separator != std::string::npos && AllDigits(std::string_view(stem).substr(separator + 1)))
        stem.resize(separator);
    return stem;
}

}  // namespace

// The fixed layout is checked before any digits are read, so every Digits call below stays within
// the first 19 characters.
std::optional<Milliseconds> ParseLocalTime(std::string_view text) {
    CalendarTime time;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!Digits(text, 0, 4, time.year) || !Digits(text, 5, 2, time.month) || !Digits(text, 8, 2, time.day) ||
        !Digits(text, 11, 2, time.hour) || !Digits(text, 14, 2, time.minute) ||
        !Digits(text, 17, 2, time.second))
        return std::nullopt;
    std::int64_t nanoseconds = 0;
    if (text.size() > 19) {
        const std::string_view fraction = text.substr(20);
        // Anything after the seconds must be '.' followed by one to nine digits. A bare trailing
        // '.' leaves an empty fraction, which AllDigits rejects.
        if (text[19] != '.' || fraction.size() > 9 || !AllDigits(fraction)) return std::nullopt;
        // The fraction is padded to nine digits: ".5" becomes 500 000 000 ns.
        for (std::size_t i = 0; i < 9; ++i)
            nanoseconds = nanoseconds * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    }
    if (time.year < 1 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 ||
        time.hour > 23 || time.minute > 59 || time.second > 59)
        return std::nullopt;
    try {
        (void)EncodeDateTime(time);  // refuses 31 April and the like
    } catch (const Exception&) {
        return std::nullopt;
    }
    // Adding 500 000 before the division rounds half up to the millisecond. For example, ".9996"
    // gives 999 600 000 ns, which becomes 1000 ms and carries into the next second through the
    // sum.
    return DaysFromCivil(time.year, time.month, time.day) * kMillisecondsPerDay +
           ((time.hour * 60LL + time.minute) * 60 + time.second) * 1000 + (nanoseconds + 500'000) / 1'000'000;
}

// Converts a day count to milliseconds. The bounds keep the product far inside int64. The
// multiplication runs in long double and is rounded to the nearest millisecond, so 1.5 days gives
// 129 600 000.
std::optional<Milliseconds> MillisecondsOfDateTime(double dateTime) {
    // Years 1 to 9999: about -693 593 to 2 958 465 days.
    if (!std::isfinite(dateTime) || dateTime < -693594.0 || dateTime > 2958466.0) return std::nullopt;
    return static_cast<Milliseconds>(std::llround(static_cast<long double>(dateTime) * kMillisecondsPerDay));
}

double DateTimeOfMilliseconds(Milliseconds ms) {
    return static_cast<double>(static_cast<long double>(ms) / kMillisecondsPerDay);
}

std::string FormatMilliseconds(Milliseconds ms) { return FormatDateTime(DateTimeOfMilliseconds(ms)); }

// Splits on '/' and drops empty parts, so leading, trailing or doubled slashes change nothing. For
// "north/2006-05-04/gate-1200.sce", "north" is kept, the day folder is skipped, and the stem
// "gate-1200" leaves "gate", giving "north/gate".
std::string CameraOf(const std::string& relativePath) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The `<=` bound still visits the part after a trailing '/'. The break at npos ends the loop.
    while (start <= relativePath.size()) {
        const auto end = relativePath.find('/', start);
        const std::string part =
            relativePath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) parts.push_back(part);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string camera;
    const auto add = [&camera](const std::string& part) {
        if (part.empty()) return;
        if (!camera.empty()) camera += '/';
        camera += part;
    };
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (!IsDayFolder(parts[i])) add(parts[i]);
    }
    if (!parts.empty()) {
        std::string stem = parts.back();
        // Cuts the last four characters whatever they are. The extension itself is not checked.
        if (stem.size() >= 4) stem.resize(stem.size() - 4);  // ".sce" in any case
        add(StemWithoutTimeSuffix(stem));
    }
    return camera.empty() ? std::string("camera") : camera;
}

std::string AviNameOf(const std::string& camera) {
    std::string name = camera;
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name + ".avi";
}

// A greedy match that remembers one star. Tracing "c*1" against "cam1": 'c' matches; the star is
// noted with retryText 1; then '1' fails against 'a' and against 'm', each failure letting the
// star swallow one more character; finally '1' matches '1', and the pattern ends with p == 3.
bool GlobMatches(std::string_view pattern, std::string_view text) {
    if (pattern.size() > kLongestPattern) return false;
    // One star remembered at a time: a later star makes retrying earlier ones pointless, so the
    // match never backtracks further than the last star.
    std::size_t p = 0, t = 0;
    std::size_t starAt = std::string_view::npos, retryText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            retryText = t;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            t = ++retryText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

Mask ParseMask(std::string_view text) {
    Mask mask;
    mask.text = std::string(text);
    // Splits at the first '@', so everything after it, including any further '@', becomes the
    // camera pattern.
    const auto at = text.find('@');
    std::string_view numbers = text.substr(0, at);
    if (at != std::string_view::npos) {
        mask.cameraGlob = std::string(text.substr(at + 1));
        if (mask.cameraGlob.empty() || mask.cameraGlob.size() > kLongestPattern)
            throw Exception("mask " + mask.text + ": the camera pattern after '@' is empty or too long");
    }
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        const auto comma = numbers.find(',');
        const std::string_view field = numbers.substr(0, comma);
        // from_chars takes neither '+' nor spaces. A '-' sign is parsed, but the minimum check
        // then rejects the negative value. `end` must reach the end of the field, so "12px" fails.
        const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), values[i]);
        const int minimum = i < 2 ? 0 : 1;
        // The last clause requires a comma after each of the first three fields and none after the
        // fourth. This rejects both "1,2,3" and "1,2,3,4,5".
        if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
            values[i] < minimum || values[i] > kLargestMaskValue ||
            (i < 3) == (comma == std::string_view::npos)) {
            throw Exception(
                "mask " + mask.text +
                ": expected X,Y,W,H[@CAMERA] in pixels (X, Y from 0, W, H from 1, at most 65535)");
        }
        numbers = comma == std::string_view::npos ? std::string_view() : numbers.substr(comma + 1);
    }
    mask.rect = {values[0], values[1], values[2], values[3]};
    return mask;
}

MaskStyle ParseMaskStyle(std::string_view text) {
    // Matching is exact and case-sensitive.
    if (text == "fill") return MaskStyle::Fill;
    if (text == "pixelate") return MaskStyle::Pixelate;
    throw Exception("mask style " + std::string(text) + ": expected fill or pixelate");
}

// Every style other than Fill is named "pixelate".
std::string_view MaskStyleName(MaskStyle style) { return style == MaskStyle::Fill ? "fill" : "pixelate"; }

// Keeps the masks in their given order. A mask with an empty camera pattern applies to every
// camera.
std::vector<Mask> MasksFor(const std::vector<Mask>& masks, const std::string& camera) {
    std::vector<Mask> chosen;
    for (const Mask& mask : masks) {
        if (mask.cameraGlob.empty() || GlobMatches(mask.cameraGlob, camera)) chosen.push_back(mask);
    }
    return chosen;
}

}  // namespace camvex::caseexport
