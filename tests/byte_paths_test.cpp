// Byte paths of the native program: decoded into UTF-16 and given back byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "shell/shared/byte_paths.h"

// A byte that is not part of well-formed UTF-8 becomes the unit 0xDC00 plus its value, so 0xE9
// gives 0xDCE9. A bad sequence is kept byte by byte: ED A0 80 gives three units.
TEST(BytePaths, DecodeUtf8AndKeepEveryOtherByteAsALoneUnit) {
    struct Case {
        const char *name;
        std::string bytes;
        std::u16string units;
    };
    const Case cases[] = {
        {"ASCII", "/tmp/a.txt", u"/tmp/a.txt"},
        {"two bytes", "caf\xC3\xA9", u"caf\u00e9"},
        {"three bytes", "\xE2\x82\xAC", u"\u20ac"},
        {"four bytes, a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"a Latin-1 byte", "caf\xE9", u"caf\xDCE9"},
        {"a lone continuation byte", "a\x80z", u"a\xDC80z"},
        {"a cut sequence", "\xE2\x82", u"\xDCE2\xDC82"},
        {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
        {"0xFF", "\xFF", u"\xDCFF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16_from_bytes(c.bytes.c_str()), c.units);
        std::string back;
        ASSERT_TRUE(bytes_from_utf16(c.units.c_str(), &back));
        EXPECT_EQ(back, c.bytes);
    }
}

TEST(BytePaths, AnyBytesComeBackUnchanged) {
    // The fixed seed makes a failing round come back on the next run.
    std::mt19937 rng(3);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        // Lengths run from 0 to 11, so the empty path is tried too.
        for (int k = static_cast<int>(rng() % 12); k > 0; --k) {
            // Values run from 1 to 255: a zero byte would end the string that c_str() hands over.
            bytes += static_cast<char>(1 + rng() % 255);
        }
        const std::u16string units = utf16_from_bytes(bytes.c_str());
        std::string back;
        ASSERT_TRUE(bytes_from_utf16(units.c_str(), &back));
        ASSERT_EQ(back, bytes);
    }
}

// Only 0xDC80 to 0xDCFF stand for bytes. 0xDC7F would mean 0x7F, which is ASCII and decodes as
// itself, 0xDD00 lies one past 0xFF, and 0xD800 is a high surrogate without its partner.
TEST(BytePaths, ALoneSurrogateThatStandsForNoByteNamesNoFile) {
    for (const std::u16string &units :
         {std::u16string(u"a\xD800"), std::u16string(u"\xDC7F"), std::u16string(u"\xDD00x")}) {
        std::string bytes;
        EXPECT_FALSE(bytes_from_utf16(units.c_str(), &bytes));
    }
}
