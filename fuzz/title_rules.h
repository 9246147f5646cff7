// The name the title bar shows for a path, read as plainly as possible from its rules: the
// oracle that make_title_name is checked against. Keep it simple and apart from that code.
#pragma once

#include <string>

namespace fuzz {

// units: the path's UTF-16 units; a 0 among them ends the path. separator: what ends the folder
// part, '\\' on Windows, '/' on Linux and 0 in a browser (no folder part).
inline std::string title_rules_name(const std::u16string &whole, char16_t separator) {
    // Windows reads the first 259 units of the path; elsewhere the name after the last
    // separator of the whole path is read.
    std::u16string units = whole.substr(0, whole.find(u'\0'));
    if (separator != u'\\' && separator != 0) {
        units = units.substr(
            units.rfind(separator) == std::u16string::npos ? 0 : units.rfind(separator) + 1);
    }
    // Unit by unit to one byte a character, at most 259 units.
    std::string converted;
    size_t used = 0;
    while (used < units.size() && units[used] != 0) {
        const char16_t unit = units[used];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low_follows =
            used + 1 < units.size() && units[used + 1] >= 0xDC00 && units[used + 1] <= 0xDFFF;
        if (unit <= 0xFF) {
            converted.push_back(static_cast<char>(unit));
            used += 1;
        } else if (high && low_follows) {
            converted.push_back('?');
            used += 2;
        } else {
            converted.push_back('?');
            used += 1;
        }
        if (used >= 259) {
            break;
        }
    }
    // The base name: what follows the last separator, or everything.
    std::string base = converted;
    for (size_t i = 0; i < converted.size(); ++i) {
        if (separator != 0 && static_cast<unsigned char>(converted[i]) == separator) {
            base = converted.substr(i + 1);
        }
    }
    // 55 characters or more: the first 51 and two dots.
    if (base.size() >= 55) {
        base = base.substr(0, 51) + "..";
    }
    return base;
}

} // namespace fuzz
