// Values quoted in messages: cut to a readable length, control bytes escaped, UTF-8 kept whole.
#include "data/message_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Feeds a table of values to clipped and compares whole results, so a change to the limit, the
// escapes or the trailing dots shows up under a case's name.
TEST(MessageText, ValuesAreCutAndEscaped)
{
    const std::string eighty(80, 'a');
    const std::string euro = "\xE2\x82\xAC";  // three bytes, one character
    struct Case {
        const char* what;
        std::string value;
        std::string expected;
    };
    // The 80 counts bytes, dots excluded. The euro sign begins as byte 80 and is finished, keeping
    // 79 + 3 = 82 bytes; stray continuation bytes stretch the cut to 83 at most.
    const std::vector<Case> cases = {
        {"short", "logo", "logo"},
        {"at the limit", eighty, eighty},
        {"one over", eighty + "b", eighty + "..."},
        {"a 200 MB string would be", std::string(100000, 'x'), std::string(80, 'x') + "..."},
        {"control bytes", "a\nb\x01\x7f", "a\\x0ab\\x01\\x7f"},
        {"a character across the limit", std::string(79, 'a') + euro + "z", std::string(79, 'a') + euro + "..."},
        {"continuation bytes alone", std::string(79, 'a') + std::string(100, '\x80'),
         std::string(79, 'a') + std::string(4, '\x80') + "..."},
    };
    // EXPECT rather than ASSERT, so one failing case doesn't hide the others.
    for (const Case& c : cases) EXPECT_EQ(clipped(c.value), c.expected) << c.what;
}
