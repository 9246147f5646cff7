// The line rules read as plainly as possible, byte by byte: the oracle that the viewer's fast
// line index and line cutting are checked against. Keep it simple and apart from that code.
#pragma once

#include <string>
#include <vector>

namespace fake {

// The lines of data, each of exactly 80 cells.
inline std::vector<std::string> reference_lines(const std::string &data) {
    std::vector<std::string> lines(1, std::string(80, ' '));
    int column = 0;
    size_t i = 0;
    while (i < data.size()) {
        const char byte = data[i];
        ++i;
        if (byte == '\r') {
            column = 1;
            continue;
        }
        if (byte == '\n') {
            lines.push_back(std::string(80, ' '));
            column = 0;
            continue;
        }
        if (byte == '\t') {
            const int kept = column | 7;
            for (int cell = column; cell < kept; ++cell) {
                lines.back()[cell] = ' ';
            }
            column = kept + 1;
        } else {
            lines.back()[column] = byte;
            column += 1;
        }
        if (column == 80) {
            if (i < data.size() && data[i] == '\n') {
                ++i;
            }
            lines.push_back(std::string(80, ' '));
            column = 0;
        }
    }
    return lines;
}

} // namespace fake
