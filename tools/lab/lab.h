// korvantide-lab: verbs for people who make content. Each verb file registers itself with a
// static LabVerb object:
//
//   static LabVerb json5Verb{"json5", "FILE", "read FILE as JSON5 and print code, message, value",
//                            runJson5};
//
// A verb gets the arguments after its name and returns the process's exit status.
#pragma once
#include <span>
#include <string>
#include <string_view>

using LabVerbFunction = int (*)(std::span<char*> args);

struct LabVerb {
    LabVerb(const char* name, const char* usage, const char* summary, LabVerbFunction run);
    const char* name;
    const char* usage;
    const char* summary;
    LabVerbFunction run;
    LabVerb* next;
};
