// korvantide-lab: the content makers' command. Dispatches to the verbs that registered
// themselves (tools/lab/verb_*.cpp) and prints the list with --help.
#include "lab.h"

#include <cstdio>
#include <cstring>

namespace {
LabVerb* verbs = nullptr;  // filled during static initialisation, in link order

void printHelp(FILE* out)
{
    std::fprintf(out, "usage: korvantide-lab VERB [ARGS...]\n\n"
                      "Tools for KORVANTIDE's data files. Verbs:\n");
    // Registration prepends; print in name order for a stable listing.
    const LabVerb* sorted[64];
    int count = 0;
    for (LabVerb* v = verbs; v && count < 64; v = v->next) sorted[count++] = v;
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && std::strcmp(sorted[j - 1]->name, sorted[j]->name) > 0; --j)
            std::swap(sorted[j - 1], sorted[j]);
    for (int i = 0; i < count; ++i)
        std::fprintf(out, "  %-6s %-22s %s\n", sorted[i]->name, sorted[i]->usage, sorted[i]->summary);
    std::fprintf(out, "\nRun it with the data folder as the working directory where a verb reads "
                      "the game's tables.\n");
}
} // namespace

LabVerb::LabVerb(const char* name_, const char* usage_, const char* summary_, LabVerbFunction run_)
    : name(name_), usage(usage_), summary(summary_), run(run_), next(verbs)
{
    verbs = this;
}

int main(int argc, char** argv)
{
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") ||
        !std::strcmp(argv[1], "help")) {
        printHelp(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (LabVerb* v = verbs; v; v = v->next)
        if (!std::strcmp(v->name, argv[1])) return v->run(std::span<char*>(argv + 2, argc - 2));
    std::fprintf(stderr, "korvantide-lab: unknown verb '%s' (see korvantide-lab --help)\n", argv[1]);
    return 2;
}
