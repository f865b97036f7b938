// Parser of the score text format: line-based commands, pattern blocks of note and drum-grid
// lines, sections and the arrangement. Every check the renderer depends on happens here.
#include "score.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

namespace synth {
namespace {

// The words are views into `line`, so they stay valid only as long as the score text does. Spaces,
// tabs and carriage returns all separate words, so a file with CRLF line ends reads the same, and
// a blank line gives an empty vector.
std::vector<std::string_view> splitWords(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Trailing blanks end the outer loop with start == i, and this test keeps them from adding
        // an empty word. run() reads words[i][0] without a length check and relies on that.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Succeeds only if the whole text is one finite number. `value` may be overwritten even on
// failure: "12x" stores 12 and returns false, so callers must test the result before using it.
bool parseNumber(std::string_view text, double& value)
{
    if (text.empty()) return false;
    // from_chars rejects a leading '+', which reads naturally in a score ("transpose +2").
    if (text.front() == '+') text.remove_prefix(1);
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops quietly at the first character it can't use, hence the ptr == end test. It
    // also accepts "inf" and "nan", and a NaN would slip through the callers' range checks, since
    // both v < min and v > max are false for it.
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// The integer twin of parseNumber: "2.5" fails because reading stops at the '.', and a number too
// large for an int fails through ec. A lone "+" is empty once the sign is gone and is refused too.
bool parseInteger(std::string_view text, int& value)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// A setting's name, the Instrument member it writes and its inclusive bounds. The pointer to
// member lets one constant table serve every instrument. `key`, `min` and `max` are also the names
// boundedSetting() expects of its table entries.
struct ParamField {
    const char* key;
    double Instrument::*field;
    double min;
    double max;
};

// Holds the settings of type double only; "voices" is a whole number and is handled in
// instrument(). A new double setting needs just an entry here, and its bounds are then enforced on
// reading.
constexpr ParamField kParamFields[] = {
    {"gain", &Instrument::gain, 0, 4},          {"send", &Instrument::send, 0, 1},
    {"attack", &Instrument::attack, 0, 10},     {"decay", &Instrument::decay, 0.001, 20},
    {"sustain", &Instrument::sustain, 0, 1},    {"release", &Instrument::release, 0.001, 20},
    {"cutoff", &Instrument::cutoff, 20, 20000}, {"resonance", &Instrument::resonance, 0, 0.98},
    {"envmod", &Instrument::envmod, 0, 20000},  {"fdecay", &Instrument::fdecay, 0.001, 20},
    {"width", &Instrument::width, 0.02, 0.98},  {"spread", &Instrument::spread, 0, 100},
    {"vibrato", &Instrument::vibrato, 0, 200},  {"vrate", &Instrument::vrate, 0, 20},
    {"vdelay", &Instrument::vdelay, 0, 10},     {"ratio", &Instrument::ratio, 0.01, 20},
    {"index", &Instrument::index, 0, 50},       {"idecay", &Instrument::idecay, 0.001, 20},
    {"bright", &Instrument::bright, 0, 1},      {"ring", &Instrument::ring, 0.01, 30},
    {"tune", &Instrument::tune, 0.25, 4},       {"length", &Instrument::length, 0.1, 10},
    {"tremolo", &Instrument::tremolo, 0, 1},    {"trate", &Instrument::trate, 0, 30},
    {"bend", &Instrument::bend, -48, 48},       {"btime", &Instrument::btime, 0.001, 10},
    {"focus", &Instrument::focus, 0, 0.98},     {"lowpass", &Instrument::lowpass, 0, 20000},
};

struct KindName {
    const char* name;
    InstrumentKind kind;
};
constexpr KindName kKindNames[] = {
    {"pulse", InstrumentKind::Pulse}, {"saw", InstrumentKind::Saw},
    {"triangle", InstrumentKind::Triangle}, {"sine", InstrumentKind::Sine},
    {"fm", InstrumentKind::Fm}, {"pluck", InstrumentKind::Pluck}, {"kit", InstrumentKind::Kit},
    {"noise", InstrumentKind::Noise},
};

struct LaneName {
    const char* name;
    DrumLane lane;
};
constexpr LaneName kLaneNames[] = {
    {"kick", DrumLane::Kick},     {"snare", DrumLane::Snare},     {"hat", DrumLane::Hat},
    {"open", DrumLane::OpenHat},  {"clap", DrumLane::Clap},       {"tomlo", DrumLane::TomLow},
    {"tomhi", DrumLane::TomHigh}, {"shaker", DrumLane::Shaker},   {"crash", DrumLane::Crash},
    {"rim", DrumLane::Rim},
};

// Splits "key=value"; false if there is no '=' or either side is empty.
bool splitKeyValue(std::string_view word, std::string_view& key, std::string_view& value)
{
    // The first '=' splits, so "a=b=c" gives key "a" and value "b=c", which then fails as a
    // number. key and value are left untouched when the result is false.
    size_t eq = word.find('=');
    if (eq == std::string_view::npos || eq == 0 || eq + 1 == word.size()) return false;
    key = word.substr(0, eq);
    value = word.substr(eq + 1);
    return true;
}

// A voice of the pattern being read, filled by one or more consecutive lines.
struct Layer {
    int instrument = 0;
    DrumLane lane = DrumLane::Kick;
    // An index rather than a pointer, because adding a line to the pattern can move the existing
    // PatternLine objects.
    size_t line = 0;        // index into the pattern's lines
    int filled = 0;         // steps written so far
    int sourceLine = 0;     // the score line that wrote last to it
    // Starts out true so that a '-' before the first note can't lengthen an event that isn't
    // there.
    bool lastWasRest = true;
    size_t chordStart = 0;  // first event of the notes that '-' would hold
};

// Reads the score in one pass with two modes: outside a pattern a line is a command, inside one it
// is an instrument's notes or hits. Names are resolved to indices as they are read, so instruments
// must be defined before the patterns that use them, patterns before sections and sections before
// plays. The first error stops the parse.
class Parser {
public:
    Parser(Score& score, ScoreError& error) : score_(score), error_(error) {}

    bool run(std::string_view text)
    {
        int lineNumber = 0;
        size_t pos = 0;
        // The <= lets an empty text, or the empty piece after a final newline, pass through once
        // as a blank line. pos then becomes text.size() + 1, which ends the loop.
        while (pos <= text.size()) {
            size_t eol = text.find('\n', pos);
            if (eol == std::string_view::npos) eol = text.size();
            std::string_view line = text.substr(pos, eol - pos);
            pos = eol + 1;
            ++lineNumber;
            // Set before the line is examined, so blank and comment lines count and errors show
            // the number an editor would. play() and the pattern layers store this value as well.
            line_ = lineNumber;
            auto words = splitWords(line);
            // A comment starts with a word that begins with '#' (inside a word it is a sharp).
            for (size_t i = 0; i < words.size(); ++i)
                if (words[i][0] == '#') words.resize(i);
            if (words.empty()) continue;
            if (!handle(words)) return false;
        }
        if (pattern_) {
            // By now line_ is the last line of the text, so the error is moved back to where the
            // pattern was opened.
            line_ = patternLine_;
            return fail("pattern '" + score_.patterns.back().name + "' has no 'end'");
        }
        line_ = 0;
        if (score_.plays.empty()) return fail("the score has no 'play' line");
        return true;
    }

private:
    // Records the message with the current line_ and returns false, so callers can write `return
    // fail(...)`. To blame another line, set line_ first, as endPattern() does.
    bool fail(std::string message)
    {
        error_.line = line_;
        error_.message = std::move(message);
        return false;
    }

    bool handle(std::span<std::string_view> w)
    {
        // While a pattern is open the first word is an instrument name, not a command. "end" is
        // tested first, so an instrument of that name could not be used in a pattern.
        if (pattern_) {
            if (w[0] == "end") {
                if (w.size() != 1) return fail("'end' takes nothing after it");
                return endPattern();
            }
            return patternLine(w);
        }
        std::string_view command = w[0];
        if (command == "tempo") {
            // The plays take it as their default and a loop's delay time is set from it.
            if (!score_.plays.empty()) return fail("'tempo' must come before the first 'play'");
            return headerNumber(w, score_.tempo, 20, 400);
        }
        if (command == "tail") return headerNumber(w, score_.tail, 0, 30);
        if (command == "master") return headerNumber(w, score_.masterDb, -60, 30);
        if (command == "ceiling") return headerNumber(w, score_.ceilingDb, -40, 0);
        if (command == "loudness") {
            score_.hasLoudness = true;
            return headerNumber(w, score_.loudness, -40, -6);
        }
        if (command == "humanize") return humanize(w);
        if ((command == "length" || command == "fade" || command == "lead") && score_.loop)
            return fail("a looping score has no '" + std::string(command) + "': it lasts as long as its song");
        if (command == "loop") {
            if (w.size() != 1) return fail("'loop' takes nothing after it");
            // This is the other half of the check above, so 'length' and 'loop' exclude each other
            // in either order. A given length is at least 0.1 and thus shows up as > 0, while
            // 'fade 0' or 'lead 0' counts as not given.
            if (score_.length > 0 || score_.fade > 0 || score_.lead > 0)
                return fail("a looping score has no 'length', 'fade' or 'lead': it lasts as long as its song");
            score_.loop = true;
            return true;
        }
        if (command == "length") return headerNumber(w, score_.length, 0.1, 600);
        if (command == "fade") return headerNumber(w, score_.fade, 0, 60);
        if (command == "lead") {
            if (!score_.plays.empty()) return fail("'lead' must come before the first 'play'");
            return headerNumber(w, score_.lead, 0, 10);
        }
        if (command == "meter") return meter(w);
        if (command == "delay") return delay(w);
        if (command == "reverb") return reverb(w);
        if (command == "instrument") return instrument(w);
        if (command == "pattern") return pattern(w);
        if (command == "section") return section(w);
        if (command == "play") return play(w);
        if (command == "end") return fail("'end' outside a pattern");
        return fail("unknown command '" + std::string(command) + "'");
    }

    bool headerNumber(std::span<std::string_view> w, double& out, double min, double max)
    {
        if (w.size() != 2) return fail("'" + std::string(w[0]) + "' takes one number");
        double v;
        if (!parseNumber(w[1], v)) return fail("'" + std::string(w[1]) + "' is not a number");
        // The bounds are inclusive. `out` is written only after this check, so a refused value
        // never reaches the score.
        if (v < min || v > max) return fail(std::string(w[0]) + " must be between " + fmt(min) + " and " + fmt(max));
        out = v;
        return true;
    }

    static std::string fmt(double v)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

    bool meter(std::span<std::string_view> w)
    {
        // pattern() works out its step count from the meter when it opens, so a later change would
        // leave earlier patterns counted in the old meter.
        if (!score_.patterns.empty()) return fail("'meter' must come before the first pattern");
        int beats, steps;
        if (w.size() != 3 || !parseInteger(w[1], beats) || !parseInteger(w[2], steps))
            return fail("'meter' takes beats per bar and steps per beat");
        if (beats < 1 || beats > 16 || steps < 1 || steps > 16)
            return fail("meter values must be between 1 and 16");
        score_.beatsPerBar = beats;
        score_.stepsPerBeat = steps;
        return true;
    }

    // The entry of `table` named `key`, with `text` read into v and checked against the
    // entry's bounds; none (the error recorded) for an unknown key, a non-number or a value out
    // of bounds.
    template <class Setting>
    const Setting* boundedSetting(std::span<const Setting> table, std::string_view key,
                                  std::string_view text, double& v)
    {
        // Works for any table whose entries have `key`, `min` and `max`, here Field and
        // ParamField. The result points into the caller's table, and the caller does the writing,
        // since the two kinds store values differently. On a null result the error is already
        // recorded and the caller just returns false.
        const Setting* found = nullptr;
        for (const Setting& f : table)
            if (key == f.key) found = &f;
        if (!found) {
            fail("unknown setting '" + std::string(key) + "'");
            return nullptr;
        }
        if (!parseNumber(text, v)) {
            fail("'" + std::string(text) + "' is not a number");
            return nullptr;
        }
        if (v < found->min || v > found->max) {
            fail(std::string(key) + " must be between " + fmt(found->min) + " and " + fmt(found->max));
            return nullptr;
        }
        return found;
    }

    // key=value words into a set of named fields.
    struct Field {
        const char* key;
        double* value;
        double min;
        double max;
    };
    // Applies the words from left to right, each written as soon as it passes, so a repeated key
    // keeps its last value. Settings not named keep what they had, and calling with no words
    // changes nothing.
    bool fields(std::span<std::string_view> words, std::span<const Field> table)
    {
        for (std::string_view word : words) {
            std::string_view key, text;
            if (!splitKeyValue(word, key, text)) return fail("expected key=value, got '" + std::string(word) + "'");
            double v;
            const Field* found = boundedSetting(table, key, text, v);
            if (!found) return false;
            *found->value = v;
        }
        return true;
    }

    bool delay(std::span<std::string_view> w)
    {
        Delay& d = score_.delay;
        // The table is built on each call because its entries point at this score's fields. It has
        // to live only until fields() returns.
        const Field table[] = {{"steps", &d.steps, 0.25, 64}, {"feedback", &d.feedback, 0, 0.95},
                               {"mix", &d.mix, 0, 2}, {"tone", &d.tone, 100, 20000}};
        return fields(w.subspan(1), table);
    }

    bool humanize(std::span<std::string_view> w)
    {
        Humanize& h = score_.humanize;
        const Field table[] = {{"time", &h.time, 0, 0.05}, {"level", &h.level, 0, 0.5}};
        return fields(w.subspan(1), table);
    }

    bool reverb(std::span<std::string_view> w)
    {
        Reverb& r = score_.reverb;
        const Field table[] = {{"size", &r.size, 0, 1}, {"damp", &r.damp, 0, 1}, {"mix", &r.mix, 0, 2}};
        return fields(w.subspan(1), table);
    }

    // Linear search returning an index, or -1 if the name is unknown. Indices stay good because
    // instruments are only ever appended.
    int findInstrument(std::string_view name) const
    {
        for (size_t i = 0; i < score_.instruments.size(); ++i)
            if (score_.instruments[i].name == name) return int(i);
        return -1;
    }

    bool instrument(std::span<std::string_view> w)
    {
        if (w.size() < 3) return fail("'instrument' takes a name, a kind and settings");
        if (findInstrument(w[1]) >= 0) return fail("instrument '" + std::string(w[1]) + "' is defined twice");
        // Built in a local copy and appended only once every setting has passed, so a bad line
        // adds no half-configured instrument.
        Instrument inst;
        inst.name = w[1];
        bool known = false;
        for (const KindName& k : kKindNames)
            if (w[2] == k.name) {
                inst.kind = k.kind;
                known = true;
            }
        if (!known) return fail("unknown instrument kind '" + std::string(w[2]) + "'");
        for (std::string_view word : w.subspan(3)) {
            std::string_view key, text;
            if (!splitKeyValue(word, key, text)) return fail("expected key=value, got '" + std::string(word) + "'");
            if (key == "voices") {
                int v;
                if (!parseInteger(text, v) || v < 1 || v > 8) return fail("voices must be a whole number from 1 to 8");
                inst.voices = v;
                continue;
            }
            double v;
            // The explicit span is needed because template deduction does not convert an array to
            // a span when matching boundedSetting's parameter.
            const ParamField* found = boundedSetting(std::span<const ParamField>(kParamFields), key, text, v);
            if (!found) return false;
            inst.*(found->field) = v;
        }
        score_.instruments.push_back(inst);
        return true;
    }

    int findPattern(std::string_view name) const
    {
        for (size_t i = 0; i < score_.patterns.size(); ++i)
            if (score_.patterns[i].name == name) return int(i);
        return -1;
    }

    bool pattern(std::span<std::string_view> w)
    {
        int bars;
        if (w.size() != 3 || !parseInteger(w[2], bars)) return fail("'pattern' takes a name and a number of bars");
        if (bars < 1 || bars > 64) return fail("a pattern has 1 to 64 bars");
        if (findPattern(w[1]) >= 0) return fail("pattern '" + std::string(w[1]) + "' is defined twice");
        Pattern p;
        p.name = w[1];
        // With 4 beats per bar and 4 steps per beat, 2 bars give 2 * 4 * 4 = 32 steps. The limits
        // keep this between 1 and 64 * 16 * 16 = 16384, so section() can divide by it.
        p.steps = bars * score_.beatsPerBar * score_.stepsPerBeat;
        score_.patterns.push_back(std::move(p));
        // From here handle() sends each line to patternLine() until 'end', and patterns.back() is
        // the pattern being filled.
        pattern_ = true;
        patternLine_ = line_;
        return true;
    }

    // A line adds to the open layer of its instrument (and drum lane) until that layer holds the
    // whole pattern; a further line then starts a new layer, played at the same time.
    bool patternLine(std::span<std::string_view> w)
    {
        Pattern& p = score_.patterns.back();
        int index = findInstrument(w[0]);
        if (index < 0) return fail("unknown instrument '" + std::string(w[0]) + "'");
        const bool kit = score_.instruments[size_t(index)].kind == InstrumentKind::Kit;
        // Melodic instruments keep this default lane, so the layer search below tells their layers
        // apart by instrument alone.
        DrumLane lane = DrumLane::Kick;
        std::span<std::string_view> rest = w.subspan(1);
        if (kit) {
            if (rest.empty()) return fail("a kit line starts with a lane name");
            bool known = false;
            for (const LaneName& l : kLaneNames)
                if (rest[0] == l.name) {
                    lane = l.lane;
                    known = true;
                }
            if (!known) return fail("unknown drum lane '" + std::string(rest[0]) + "'");
            rest = rest.subspan(1);
        }
        Layer* layer = nullptr;
        // At most one layer per instrument and lane is open, since a new one is made only when
        // none is. In a 16-step pattern, two lines of 8 steps share a layer, and a third line
        // finds it full and starts another.
        for (Layer& l : layers_)
            if (l.instrument == index && l.lane == lane && l.filled < p.steps) layer = &l;
        if (!layer) {
            // The pattern's line goes in first, so that size() - 1 is its index. `layer` is taken
            // after the push_back because growing layers_ can move its elements.
            p.lines.push_back({index, {}});
            layers_.push_back({index, lane, p.lines.size() - 1});
            layer = &layers_.back();
        }
        layer->sourceLine = line_;
        PatternLine& line = p.lines[layer->line];
        bool ok = kit ? drumGrid(rest, lane, line, *layer) : noteTokens(rest, line, *layer);
        if (!ok) return false;
        // A line can't spill over into a new layer: with 12 of 16 steps filled, a line of 8
        // reaches 20 and is refused.
        if (layer->filled > p.steps)
            return fail(std::string(w[0]) + " runs to " + std::to_string(layer->filled) + " steps, pattern '" + p.name +
                        "' has " + std::to_string(p.steps));
        return true;
    }

    bool endPattern()
    {
        const Pattern& p = score_.patterns.back();
        // Overruns were refused line by line, so a mismatch here means a layer that stops short.
        // The error points at the last line that wrote to it, not at 'end'. A pattern without any
        // lines passes and is simply silent.
        for (const Layer& l : layers_)
            if (l.filled != p.steps) {
                line_ = l.sourceLine;
                return fail(score_.instruments[size_t(l.instrument)].name + " stops after " + std::to_string(l.filled) +
                            " steps, pattern '" + p.name + "' has " + std::to_string(p.steps));
            }
        // The layers index into this pattern's lines, so they must be gone before the next pattern
        // opens.
        layers_.clear();
        pattern_ = false;
        return true;
    }

    // Each character is one step except '|', and the spaces between chunks don't count: "X..x |
    // ..o." fills 8 steps. A '.' advances the position without adding an event.
    bool drumGrid(std::span<std::string_view> w, DrumLane lane, PatternLine& line, Layer& layer)
    {
        for (std::string_view chunk : w)
            for (char c : chunk) {
                double velocity;
                switch (c) {
                case 'X': velocity = 1.0; break;
                case 'x': velocity = 0.75; break;
                case 'o': velocity = 0.45; break;
                case '.': velocity = 0.0; break;
                case '|': continue;
                default: return fail(std::string("unknown drum hit '") + c + "' (use X x o . |)");
                }
                if (velocity > 0) line.events.push_back({layer.filled, 1, 0.0, velocity, lane});
                ++layer.filled;
            }
        return true;
    }

    // Tokens: NOTE[+NOTE...][:steps][*count][@velocity] (a chord, a length, a number of
    // repetitions, a level), '.' or '.:steps' for a rest, '-' to hold the previous note one step
    // longer, '|' as a bar mark.
    bool noteTokens(std::span<std::string_view> w, PatternLine& line, Layer& layer)
    {
        // References into the layer, so the state carries over to the instrument's next line and a
        // '-' at the start of that line holds the last note of the one before.
        bool& lastWasRest = layer.lastWasRest;
        size_t& chordStart = layer.chordStart;
        int& steps = layer.filled;
        for (std::string_view token : w) {
            if (token == "|") continue;
            if (token == "-") {
                if (lastWasRest) {
                    // After a rest, '-' just makes the rest longer, as in ". -". Only at the very
                    // start of a layer is there nothing to extend.
                    if (steps == 0 && line.events.empty()) return fail("'-' has no note to hold");
                } else {
                    // The events from chordStart to the end are the notes of the latest chord, so
                    // they all grow together: "C4+E4:2 - -" ends with both notes 4 steps long.
                    // After "C4*3" only the third repetition is lengthened.
                    for (size_t i = chordStart; i < line.events.size(); ++i) ++line.events[i].steps;
                }
                ++steps;
                continue;
            }
            std::string_view body = token;
            double velocity = 1.0;
            int length = 1;
            // The suffixes are peeled off from the right, '@', then '*', then ':', so their order
            // in a token is fixed. "C4*3:2" fails because "3:2" is not a whole number.
            if (size_t at = body.find('@'); at != std::string_view::npos) {
                if (!parseNumber(body.substr(at + 1), velocity) || velocity < 0 || velocity > 1)
                    return fail("velocity in '" + std::string(token) + "' must be a number from 0 to 1");
                body = body.substr(0, at);
            }
            int count = 1;
            if (size_t star = body.find('*'); star != std::string_view::npos) {
                if (!parseInteger(body.substr(star + 1), count) || count < 1 || count > 256)
                    return fail("repeat in '" + std::string(token) + "' must be a whole number from 1 to 256");
                body = body.substr(0, star);
            }
            if (size_t colon = body.find(':'); colon != std::string_view::npos) {
                if (!parseInteger(body.substr(colon + 1), length) || length < 1 || length > 1024)
                    return fail("length in '" + std::string(token) + "' must be a whole number of steps");
                body = body.substr(0, colon);
            }
            if (body == ".") {
                lastWasRest = true;
                // Rests take a repeat too: ".:4*2" moves on 8 steps. No event is stored, and a
                // following '-' goes on as a rest.
                steps += length * count;
                continue;
            }
            std::vector<double> chord;
            while (!body.empty()) {
                size_t plus = body.find('+');
                std::string_view name = body.substr(0, plus);
                double pitch;
                if (!parseNoteName(name, pitch)) return fail("'" + std::string(name) + "' is not a note");
                chord.push_back(pitch);
                // Without a '+' the remaining text is the last note and the loop ends. An empty
                // remainder after a '+' means the token ended in one, which the next line refuses.
                body = plus == std::string_view::npos ? std::string_view() : body.substr(plus + 1);
                if (plus != std::string_view::npos && body.empty()) return fail("'" + std::string(token) + "' ends in '+'");
            }
            for (int r = 0; r < count; ++r) {
                chordStart = line.events.size();
                for (double pitch : chord) line.events.push_back({steps, length, pitch, velocity, DrumLane::Kick});
                steps += length;
            }
            lastWasRest = false;
        }
        return true;
    }

    bool section(std::span<std::string_view> w)
    {
        if (w.size() < 3) return fail("'section' takes a name and one or more patterns");
        for (const Section& s : score_.sections)
            if (s.name == w[1]) return fail("section '" + std::string(w[1]) + "' is defined twice");
        Section s;
        s.name = w[1];
        for (std::string_view word : w.subspan(2)) {
            // Looks for the sign from the second character on, and the sign stays with the number:
            // "bass-12" is pattern "bass" with transpose -12. A pattern name with a '+' or '-'
            // further in would be cut there.
            size_t sign = word.find_first_of("+-", 1);
            SectionPart part;
            std::string_view name = word.substr(0, sign);
            if (sign != std::string_view::npos) {
                if (!parseInteger(word.substr(sign), part.transpose) || part.transpose < -48 || part.transpose > 48)
                    return fail("transposition in '" + std::string(word) + "' must be -48 to +48 semitones");
            }
            part.pattern = findPattern(name);
            if (part.pattern < 0) return fail("unknown pattern '" + std::string(name) + "'");
            // The section lasts as long as its longest pattern, which is known only when all are
            // read. The divisibility check therefore needs its own loop.
            s.steps = std::max(s.steps, score_.patterns[size_t(part.pattern)].steps);
            s.parts.push_back(part);
        }
        for (const SectionPart& part : s.parts) {
            const Pattern& p = score_.patterns[size_t(part.pattern)];
            // Shorter patterns must fit a whole number of times: 32 steps go into 64 twice, but 48
            // would leave 16 over.
            if (s.steps % p.steps != 0)
                return fail("pattern '" + p.name + "' (" + std::to_string(p.steps) +
                            " steps) does not divide the section's " + std::to_string(s.steps) + " steps");
        }
        score_.sections.push_back(std::move(s));
        return true;
    }

    // Reads "120>90" as a change from 120 to 90, and a plain "120" as the same value at both ends.
    // With no '>' the substr takes the whole text.
    bool ramp(std::string_view text, Ramp& r)
    {
        size_t arrow = text.find('>');
        if (!parseNumber(text.substr(0, arrow), r.from)) return false;
        r.to = r.from;
        if (arrow != std::string_view::npos && !parseNumber(text.substr(arrow + 1), r.to)) return false;
        return true;
    }

    bool play(std::span<std::string_view> w)
    {
        if (w.size() < 2) return fail("'play' takes a section name");
        Play p;
        p.line = line_;
        p.section = -1;
        for (size_t i = 0; i < score_.sections.size(); ++i)
            if (score_.sections[i].name == w[1]) p.section = int(i);
        if (p.section < 0) return fail("unknown section '" + std::string(w[1]) + "'");
        // A copy of the tempo in force now, which a "tempo=" word on this line replaces.
        p.tempo = {score_.tempo, score_.tempo};
        for (std::string_view word : w.subspan(2)) {
            // No setting below starts with 'x', so the repeat count can be told by its first
            // letter and may stand anywhere after the section name.
            if (word.size() > 1 && word[0] == 'x') {
                if (!parseInteger(word.substr(1), p.repeat) || p.repeat < 1 || p.repeat > 256)
                    return fail("repeat '" + std::string(word) + "' must be x1 to x256");
                continue;
            }
            std::string_view key, text;
            if (!splitKeyValue(word, key, text)) return fail("expected xN or key=value, got '" + std::string(word) + "'");
            // Like Field, but it targets a Ramp, whose two ends must both be within the bounds, so
            // boundedSetting() with its single number doesn't fit.
            struct RampField {
                const char* key;
                Ramp* ramp;
                double min;
                double max;
            };
            const RampField table[] = {{"tempo", &p.tempo, 20, 400}, {"detune", &p.detune, -1200, 1200},
                                       {"bright", &p.bright, 0.05, 4}, {"warble", &p.warble, 0, 200},
                                       {"gain", &p.gain, 0, 4}};
            const RampField* found = nullptr;
            for (const RampField& f : table)
                if (key == f.key) found = &f;
            if (!found) return fail("unknown setting '" + std::string(key) + "'");
            if (!ramp(text, *found->ramp)) return fail("'" + std::string(text) + "' is not a number or a ramp A>B");
            if (found->ramp->from < found->min || found->ramp->from > found->max || found->ramp->to < found->min ||
                found->ramp->to > found->max)
                return fail(std::string(key) + " must stay between " + fmt(found->min) + " and " + fmt(found->max));
        }
        if (score_.loop && (p.tempo.from != score_.tempo || p.tempo.to != score_.tempo))
            return fail("a looping score keeps one tempo, so its delay time fits every bar");
        score_.plays.push_back(p);
        return true;
    }

    Score& score_;
    ScoreError& error_;
    int line_ = 0;
    bool pattern_ = false;
    int patternLine_ = 0;
    std::vector<Layer> layers_;
};

} // namespace

// Turns a letter, an optional '#' or 'b' and an octave from 0 to 9 into a MIDI-style note number:
// "c4" is 12 * 5 + 0 = 60 and "a4" is 69. The letter may be upper or lower case, but a flat is a
// lower-case 'b'. `pitch` is written only on success.
bool parseNoteName(std::string_view text, double& pitch)
{
    if (text.size() < 2) return false;
    static constexpr int kOffsets[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    char letter = text[0];
    if (letter >= 'A' && letter <= 'G') letter = char(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'g') return false;
    // Offsets count from C, where the octave number changes. An accidental may step outside 0 to
    // 11, and the sum still comes out right: "cb4" is 60 - 1 = 59, the same as "b3".
    int semitone = kOffsets[letter - 'a'];
    size_t i = 1;
    if (text[i] == '#') {
        ++semitone;
        ++i;
    } else if (text[i] == 'b' && i + 1 < text.size()) {
        --semitone;
        ++i;
    }
    int octave;
    if (!parseInteger(text.substr(i), octave) || octave < 0 || octave > 9) return false;
    pitch = double(12 * (octave + 1) + semitone);
    return true;
}

bool parseScore(std::string_view text, Score& score, ScoreError& error)
{
    // Clears whatever the caller's score held, so nothing from an earlier parse remains. On
    // failure it keeps what was read before the error and should not be rendered. `error` is
    // written only on failure.
    score = Score();
    Parser parser(score, error);
    return parser.run(text);
}

} // namespace synth
