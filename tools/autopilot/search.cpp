// The wave-by-wave search, its batches of tries, and the worker processes that play them.
#include "search.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

struct Task {
    TryPlan plan;
    int stopAfterStage = -1;
};

struct Worker {
    pid_t pid = -1;
    FILE* toWorker = nullptr;
    FILE* fromWorker = nullptr;
};

struct WorkerPool {
    std::vector<Worker> workers;
};

std::string taskLine(const Task& task)
{
    std::string line = std::to_string(task.stopAfterStage);
    for (uint64_t seed : task.plan.stageSeeds) line += ' ' + std::to_string(seed);
    return line + '\n';
}

bool startWorker(Worker& worker, const std::vector<std::string>& command)
{
    int toChild[2], fromChild[2];
    // Close-on-exec, so no worker inherits another's pipe ends and every one sees its input end.
    if (pipe2(toChild, O_CLOEXEC) != 0) return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // The level's problems are told once, by the search's own process.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&worker.pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    if (failed) {
        close(toChild[1]);
        close(fromChild[0]);
        worker.pid = -1;
        return false;
    }
    worker.toWorker = fdopen(toChild[1], "w");
    worker.fromWorker = fdopen(fromChild[0], "r");
    return worker.toWorker && worker.fromWorker;
}

void stopWorkers(WorkerPool& pool)
{
    for (Worker& worker : pool.workers) {
        if (worker.toWorker) std::fclose(worker.toWorker);
        if (worker.fromWorker) std::fclose(worker.fromWorker);
        if (worker.pid > 0) {
            int status = 0;
            waitpid(worker.pid, &status, 0);
        }
    }
    pool.workers.clear();
}

bool startWorkers(WorkerPool& pool, int count, const std::vector<std::string>& command, FILE* progress)
{
    std::signal(SIGPIPE, SIG_IGN);  // a worker that dies shows as a failed try, not as our end
    for (int i = 0; i < count; ++i) {
        Worker worker;
        if (!startWorker(worker, command)) {
            std::fprintf(progress, "korvantide-autopilot: cannot start a worker process: %s\n", std::strerror(errno));
            pool.workers.push_back(worker);
            stopWorkers(pool);
            return false;
        }
        pool.workers.push_back(worker);
    }
    return true;
}

// Plays one try in a worker; a worker that fails gives a try that met nothing.
TryOutcome askWorker(Worker& worker, const Task& task)
{
    TryOutcome outcome;
    const std::string line = taskLine(task);
    if (std::fputs(line.c_str(), worker.toWorker) < 0 || std::fflush(worker.toWorker) != 0) return outcome;
    char buffer[1024];
    if (!std::fgets(buffer, sizeof buffer, worker.fromWorker)) return outcome;
    TryOutcome decoded;
    if (decodeOutcome(buffer, decoded)) outcome = decoded;
    return outcome;
}

std::vector<TryOutcome> runBatch(WorkerPool& pool, const std::vector<Task>& tasks, const GameLimits& limits)
{
    std::vector<TryOutcome> outcomes(tasks.size());
    if (pool.workers.empty()) {
        for (size_t i = 0; i < tasks.size(); ++i) outcomes[i] = playTry(tasks[i].plan, tasks[i].stopAfterStage, limits);
        return outcomes;
    }
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (Worker& worker : pool.workers) {
        threads.emplace_back([&, w = &worker] {
            for (size_t i; (i = next.fetch_add(1)) < tasks.size();) outcomes[i] = askWorker(*w, tasks[i]);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return outcomes;
}

uint64_t mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

uint64_t candidateSeed(uint64_t base, int stage, int round, size_t index)
{
    return mix(mix(mix(base + 0x9e3779b97f4a7c15ull) + uint64_t(stage) * 0x100000001b3ull) +
               uint64_t(round) * 0x9e3779b97f4a7c15ull + index);
}

// The better of the games that beat a wave: more hearts, then a pineapple already used up
// well, then a later finish (which leaves the last wave more time to end inside the window).
double stageScore(const TryOutcome& o, int stage, const GameLimits& limits)
{
    const bool pineappleDone = o.pineappleUsedUp && o.pineappleHits >= limits.minPineappleHits;
    return o.health * 1e6 + (pineappleDone ? 5e5 : 0.0) + double(std::min(o.flamingoKills, 10)) * 1e4 +
           double(o.stageEnd[stage]);
}

// Of the games that meet every goal: many pineapple hits and kills, and a death near two
// minutes (inside the window).
double finalScore(const TryOutcome& o, const GameLimits& limits)
{
    const double aim = std::clamp(7200.0, double(limits.earliestDeath), double(limits.latestDeath));
    return o.pineappleHits * 2000.0 + std::min(o.flamingoKills, 30) * 20.0 - std::abs(double(o.deathStep) - aim);
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

SearchResult searchGame(const SearchOptions& options, FILE* progress)
{
    SearchResult result;
    const auto start = std::chrono::steady_clock::now();
    WorkerPool pool;
    if (options.jobs > 1 && !startWorkers(pool, options.jobs, options.workerCommand, progress)) return result;

    // How many waves the level has: a try without steps sets the level up.
    GameLimits probeLimits = options.limits;
    probeLimits.latestDeath = -1;
    const TryOutcome probe = playTry({}, -1, probeLimits);
    const int stages = std::min(probe.arenasInLevel, maxStages);
    for (const std::string& reason : goalsLeftOut(probe))
        std::fprintf(progress, "korvantide-autopilot: %s: that goal is left out\n", reason.c_str());
    if (stages == 0) {
        std::fprintf(progress, "korvantide-autopilot: the level has no arena, so there is no wave to play\n");
        stopWorkers(pool);
        return result;
    }
    std::fprintf(progress, "searching: %d waves, %d tries per wave and round, %d job%s, seed %llu\n", stages,
                 options.tries, options.jobs, options.jobs == 1 ? "" : "s", (unsigned long long)options.seed);

    // beams[k]: the games kept after beating wave k - 1 (beams[0]: the empty start).
    std::vector<std::vector<TryPlan>> beams(size_t(stages) + 1);
    std::vector<int> rounds(size_t(stages), 0);
    beams[0] = {TryPlan{}};
    int stage = 0;
    int deepest = 0;
    int finalRounds = 0;
    size_t closestUnmet = size_t(-1);
    SearchResult closest;  // the whole game that missed the fewest goals
    while (stage >= 0 && stage < stages) {
        if (seconds(start) > options.seconds) {
            std::fprintf(progress, "out of time after %.0f s\n", options.seconds);
            break;
        }
        const bool last = stage == stages - 1;
        const std::vector<TryPlan>& from = beams[size_t(stage)];
        if (rounds[size_t(stage)] >= options.rounds) {
            // This wave cannot be beaten from the games kept: new games for the wave before.
            rounds[size_t(stage)] = 0;
            std::fprintf(progress, "wave %d/%d: no luck in %d rounds, back to wave %d\n", stage + 1, stages,
                         options.rounds, stage);
            --stage;
            continue;
        }
        const int round = rounds[size_t(stage)]++;
        std::vector<Task> tasks;
        const size_t perGame = std::max<size_t>(1, size_t(options.tries) / from.size());
        for (size_t g = 0; g < from.size(); ++g) {
            for (size_t i = 0; i < perGame; ++i) {
                Task task{from[g], last ? -1 : stage};
                task.plan.stageSeeds.push_back(candidateSeed(options.seed, stage, round, g * perGame + i));
                tasks.push_back(std::move(task));
            }
        }
        const auto batchStart = std::chrono::steady_clock::now();
        const std::vector<TryOutcome> outcomes = runBatch(pool, tasks, options.limits);
        result.tries += int(tasks.size());

        std::vector<size_t> good;
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const TryOutcome& o = outcomes[i];
            const size_t unmet = last ? unmetGoals(o, options.limits).size() : 0;
            if (last && unmet < closestUnmet) {
                closestUnmet = unmet;
                closest = {false, tasks[i].plan, o, 0};
            }
            const bool ok = last ? unmet == 0 : (!o.died && o.arenasFinished > stage);
            if (ok) good.push_back(i);
        }
        auto score = [&](size_t i) {
            return last ? finalScore(outcomes[i], options.limits) : stageScore(outcomes[i], stage, options.limits);
        };
        // Stable, so equal scores keep the order of the tries and the result stays the same.
        std::stable_sort(good.begin(), good.end(), [&](size_t a, size_t b) { return score(a) > score(b); });

        std::fprintf(progress, "wave %d/%d, round %d: %zu tries in %.2f s, %zu %s", stage + 1, stages, round + 1,
                     tasks.size(), seconds(batchStart), good.size(), last ? "meet every goal" : "beat the wave");
        if (!good.empty()) std::fprintf(progress, "; best: %s", describe(outcomes[good[0]]).c_str());
        std::fprintf(progress, "\n");
        if (last && good.empty()) {
            // What kept the closest tries from the goals, to show how the search fares.
            size_t nearest = 0;
            size_t fewest = 1000;
            for (size_t i = 0; i < outcomes.size(); ++i) {
                const size_t unmet = unmetGoals(outcomes[i], options.limits).size();
                if (unmet < fewest) {
                    fewest = unmet;
                    nearest = i;
                }
            }
            const std::vector<std::string> unmet = unmetGoals(outcomes[nearest], options.limits);
            std::fprintf(progress, "  closest: %s; missing: %s\n", describe(outcomes[nearest]).c_str(),
                         unmet.empty() ? "nothing" : unmet[0].c_str());
        }
        std::fflush(progress);
        if (good.empty()) {
            if (last && result.found) break;
            continue;
        }

        if (last) {
            // A few rounds at the last wave, to choose the best of more games.
            if (!result.found || score(good[0]) > finalScore(result.outcome, options.limits)) {
                result.found = true;
                result.plan = tasks[good[0]].plan;
                result.outcome = outcomes[good[0]];
            }
            if (++finalRounds >= options.finalRounds) break;
            continue;
        }
        std::vector<TryPlan>& kept = beams[size_t(stage) + 1];
        kept.clear();
        for (size_t i = 0; i < good.size() && int(kept.size()) < options.keep; ++i) kept.push_back(tasks[good[i]].plan);
        ++stage;
        rounds[size_t(stage)] = 0;
        deepest = std::max(deepest, stage);
    }
    if (!result.found && closestUnmet != size_t(-1)) {
        result.plan = closest.plan;
        result.outcome = closest.outcome;
    } else if (!result.found) {
        // No try reached the last wave: the best game of the farthest wave, played to its end.
        result.plan = beams[size_t(deepest)].front();
        result.outcome = runBatch(pool, {Task{result.plan, -1}}, options.limits).front();
        ++result.tries;
    }
    stopWorkers(pool);
    std::fprintf(progress, "%s after %d tries in %.1f s\n",
                 result.found ? "found a game" : "no game met every goal", result.tries, seconds(start));
    return result;
}

int runWorker(const GameLimits& limits)
{
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::istringstream line(buffer);
        Task task;
        line >> task.stopAfterStage;
        for (uint64_t seed; line >> seed;) task.plan.stageSeeds.push_back(seed);
        const std::string reply = encodeOutcome(playTry(task.plan, task.stopAfterStage, limits)) + '\n';
        if (std::fputs(reply.c_str(), stdout) < 0 || std::fflush(stdout) != 0) return 1;
    }
    return 0;
}
