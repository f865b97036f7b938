// Text for the one-line messages the game prints: a value quoted from a file (a key, a path, a
// name) is cut to a readable length and its control bytes are escaped, so that a hostile or
// broken file can neither flood stderr with one huge line nor break a message across lines.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Values longer than this many bytes are cut, and "..." marks the cut.
inline constexpr std::size_t messageValueLimit = 80;

// `value` as it may stand inside a message: control bytes (and DEL) written as \xNN, the
// text cut after about messageValueLimit bytes (never inside a UTF-8 sequence).
std::string clipped(std::string_view value);
