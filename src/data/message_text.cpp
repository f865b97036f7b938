// Quoting values in messages: escaping control bytes and cutting long values.
#include "data/message_text.h"

std::string clipped(std::string_view value)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    std::size_t taken = 0;
    for (; taken < value.size(); ++taken) {
        const unsigned char c = static_cast<unsigned char>(value[taken]);
        // Cut before the byte that would pass the limit, but not between a UTF-8 lead byte and
        // its continuation bytes (10xxxxxx), which would leave half a character; a run of
        // continuation bytes that is no character at all is cut a few bytes later regardless.
        if (out.size() >= messageValueLimit && ((c & 0xC0) != 0x80 || out.size() >= messageValueLimit + 3))
            break;
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    if (taken < value.size()) out += "...";
    return out;
}
