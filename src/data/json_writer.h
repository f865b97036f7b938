// The JSON writer: prints a JsonValue as text the JSON5 reader reads back, in a fixed layout
// (objects one member per line, arrays on one line unless their first element is an object).
// Strings are written byte for byte, unescaped, as the reader keeps escapes as written.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "data/json_value.h"

// Appends `value` to `output`. `indent` is written once per nesting level at the start of a
// line; empty, the output is compact with no line break at all. `depth` is the nesting level of
// `value`; callers pass 0.
void writeJson(const JsonValue& value, std::string& output, std::string_view indent, int32_t depth);

// The text of `value` as writeJson gives it from depth 0.
std::string jsonText(const JsonValue& value, std::string_view indent = "  ");

// Writes `value` to the file at `path` (created or emptied) with an indent of two spaces and
// line feeds only, no line break after the last bracket. False when the file could not be
// opened or written; nothing is written then.
bool writeJsonFile(const std::string& path, const JsonValue& value);
