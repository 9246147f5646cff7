// The command line of the homes whose system hands it over as bytes (the native program, the
// snapshot tool): each argument as UTF-16 for the viewer, the exact bytes kept (see
// byte_paths.h).
#pragma once

#include <string>
#include <vector>

class Arguments {
  public:
    Arguments() = default;
    explicit Arguments(std::vector<std::u16string> arguments);
    static Arguments from_bytes(int count, const char *const *values);
    // A move keeps the strings where they are; a copy would point into the original.
    Arguments(Arguments &&) = default;
    Arguments &operator=(Arguments &&) = default;
    Arguments(const Arguments &) = delete;
    Arguments &operator=(const Arguments &) = delete;

    int count() const {
        return static_cast<int>(arguments_.size());
    }
    // The arguments as the viewer's startup_file takes them.
    const char16_t *const *pointers() const {
        return pointers_.data();
    }

  private:
    std::vector<std::u16string> arguments_;
    std::vector<const char16_t *> pointers_;
};
