// The JSON writer: a JsonValue as text, in the fixed layout that the reader reads back.
#include "data/json_writer.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

void writeIndent(std::string& output, std::string_view indent, int32_t times)
{
    if (times <= 0) return;
    if (indent.size() == 1) {
        output.append(static_cast<std::size_t>(times), indent[0]);
        return;
    }
    for (int32_t i = 0; i < times; ++i) output += indent;
}

// printf's %g with six significant digits (locale-independent), plus ".0" when the text has
// no '.', so that a double reads back as a double: 2.0, 1e-05.0, 1e+06.0.
void writeDouble(std::string& output, double d)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 6);
    std::string_view digits(text, static_cast<std::size_t>(result.ptr - text));
    output += digits;
    if (digits.find('.') == std::string_view::npos) output += ".0";
}

}  // namespace

void writeJson(const JsonValue& value, std::string& output, std::string_view indent, int32_t depth)
{
    const bool lines = !indent.empty();
    switch (value.kind) {
    case JsonBool: output += value.boolValue ? "true" : "false"; break;
    case JsonInt: {
        char text[24];
        auto result = std::to_chars(text, text + sizeof text, value.intValue);
        output.append(text, result.ptr);
        break;
    }
    case JsonDouble: writeDouble(output, value.doubleValue); break;
    case JsonString: {
        // Unescaped, cut at the first zero byte.
        const std::string& s = value.stringValue;
        output += '"';
        output.append(s.data(), std::strlen(s.c_str()));
        output += '"';
        break;
    }
    case JsonNull: output += "null"; break;
    case JsonArray: {
        // One line, unless the first element is an object: then one element per line.
        const auto& elements = value.elements;
        const bool pretty = lines && !elements.empty() && elements.front().kind == JsonObject;
        output += '[';
        if (pretty) output += '\n';
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (pretty) writeIndent(output, indent, depth + 1);
            writeJson(elements[i], output, indent, depth + 1);
            if (i + 1 < elements.size()) output += ',';
            if (pretty) output += '\n';
        }
        if (pretty) writeIndent(output, indent, depth);
        output += ']';
        break;
    }
    case JsonObject: {
        const auto& members = value.members;
        output += '{';
        if (lines && !members.empty()) output += '\n';
        std::size_t left = members.size();
        for (const auto& [name, member] : members) {
            if (lines) writeIndent(output, indent, depth + 1);
            output += '"';
            output += name;  // whole, zero bytes included
            output += "\": ";
            writeJson(member, output, indent, depth + 1);
            if (--left) output += ", ";
            if (lines) output += '\n';
        }
        if (lines) writeIndent(output, indent, depth);
        output += '}';
        break;
    }
    }
}

std::string jsonText(const JsonValue& value, std::string_view indent)
{
    std::string text;
    writeJson(value, text, indent, 0);
    return text;
}

bool writeJsonFile(const std::string& path, const JsonValue& value)
{
    std::string text = jsonText(value, "  ");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
