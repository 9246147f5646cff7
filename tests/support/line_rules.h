// The line rules read as plainly as possible, byte by byte: the oracle that the viewer's fast
// line index and line cutting are checked against. Keep it simple and apart from that code.
#pragma once

#include <random>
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

// Text rich in what the rules act on: CR, LF and TAB alone and in runs, CR LF, runs of letters
// that end just before, at and just after column 80, long CR-only stretches and lines that grow
// long through CRs, and any byte value.
inline std::string random_rule_text(std::mt19937 &rng, size_t size) {
    std::string out;
    while (out.size() < size) {
        switch (rng() % 12) {
        case 0:
            out += '\r';
            break;
        case 1:
            out += '\n';
            break;
        case 2:
            out += '\t';
            break;
        case 3:
            out += "\r\n";
            break;
        case 4:
            out += std::string(79 + rng() % 3, static_cast<char>('a' + rng() % 26));
            break;
        case 5:
            out += std::string(1 + rng() % 40, static_cast<char>('A' + rng() % 26));
            break;
        case 6:
            out += static_cast<char>(rng() % 256);
            break;
        case 7:
            out += std::string(1 + rng() % 20, "\t\r\n"[rng() % 3]);
            break;
        case 8:
            out += std::string(rng() % 3000, '\r');
            break;
        case 9:
            for (int i = static_cast<int>(rng() % 400); i > 0; --i) {
                out += "xy\r";
            }
            break;
        case 10:
            out += std::string(1 + rng() % 7, 'w') + '\t';
            break;
        default:
            out += std::string(1 + rng() % 200, '\n');
            break;
        }
    }
    out.resize(size);
    return out;
}

} // namespace fake
