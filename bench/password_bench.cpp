// What one password check costs the teacher, and what that leaves an attacker
// who guesses offline: the tuned Argon2id of the stored form, beside the
// PBKDF2 form of earlier versions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "results/password.hpp"

namespace {

void verify(benchmark::State& state, const std::string& stored) {
    const std::string entry = kal::padPassword("falsch");
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(kal::passwordMatches(entry, stored));
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double perGuess = seconds / static_cast<double>(state.iterations());
    // One verification is one offline guess on one core.
    state.counters["verification_ms"] = perGuess * 1000.0;
    state.counters["guesses_per_s_per_core"] = 1.0 / perGuess;
    // Days one core needs to try all 26^6 passwords of six lower-case letters.
    state.counters["six_lower_case_letters_core_days"] = 308915776.0 * perGuess / 86400.0;
}

void argon2idVerification(benchmark::State& state) {
    verify(state, kal::encodePassword(kal::padPassword("lehrer")));
}
BENCHMARK(argon2idVerification)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void earlierFormVerification(benchmark::State& state) {
    verify(state, "abcBkyBG7pGK");  // "lehrer" in the form of earlier versions
}
BENCHMARK(earlierFormVerification)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
