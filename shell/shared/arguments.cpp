/*
 * Turns a byte command line into UTF-16 strings and an array of pointers to them, which is built
 * only once the strings are in their final place.
 */
#include "shell/shared/arguments.h"

#include <utility>

#include "shell/shared/byte_paths.h"

Arguments::Arguments(std::vector<std::u16string> arguments) : arguments_(std::move(arguments)) {
    for (const std::u16string &argument : arguments_) {
        pointers_.push_back(argument.c_str());
    }
}

Arguments Arguments::from_bytes(int count, const char *const *values) {
    std::vector<std::u16string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf16_from_bytes(values[i]));
    }
    return Arguments(std::move(arguments));
}
