// Fuzzes the JSON5 reader with any bytes, then the writer with whatever value it built: no
// crash, no sanitizer report, no runaway recursion, and an outcome within the reader's codes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/json5_reader.h"
#include "data/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    JsonReader reader;
    JsonValue value = parseJsonText(bytes, &reader);
    auto code = static_cast<int32_t>(reader.code);
    if (code < 0 || code > static_cast<int32_t>(JsonError::EndOfInput)) std::abort();
    // These codes carry no text.
    if ((reader.code == JsonError::None || reader.code == JsonError::EndOfInput ||
         reader.code == JsonError::PushBackTwice) && !reader.message.empty())
        std::abort();

    // The writer on whatever was built, and its compact text through the reader again (it
    // need not read back equal: strings are written unescaped). Indented text of a value nested
    // n deep is O(n^2) bytes, so only the compact one is parsed again.
    std::string compact = jsonText(value, "");
    std::string indented = jsonText(value, "\t");
    JsonReader again;
    parseJsonText(compact, &again);
    return 0;
}
