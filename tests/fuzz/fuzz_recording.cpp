// Fuzzes the recording loader with any bytes read as "recording.json5": no crash, and what it
// builds survives a save and a second read unchanged (frames, keys and states are integers, so
// the text the writer makes always reads back).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/recording.h"
#include "data/json5_reader.h"
#include "data/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Recording frames = recordingFromJson(parseJsonText(bytes));
    const std::string text = jsonText(recordingToJson(frames), "  ");
    JsonReader reader;
    const Recording again = recordingFromJson(parseJsonText(text, &reader));
    if (reader.code != JsonError::None) std::abort();
    if (again.size() != frames.size()) std::abort();
    for (size_t i = 0; i < frames.size(); ++i)
        if (again[i].frame != frames[i].frame || again[i].newKeyStates != frames[i].newKeyStates)
            std::abort();
    return 0;
}
