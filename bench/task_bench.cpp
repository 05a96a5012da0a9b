#include <benchmark/benchmark.h>

#include "engine/expression.hpp"
#include "engine/numbers.hpp"
#include "exercise/task.hpp"

namespace {

void generateTaskWithAnswers(benchmark::State& state) {
    kal::Random random(12345);
    int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        kal::Task task = kal::drawTask(random, level);
        kal::ExpectedAnswers answers = kal::expectedAnswers(task);
        benchmark::DoNotOptimize(task);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(generateTaskWithAnswers)->Arg(1)->Arg(2)->Arg(3);

// A million tasks of mixed levels with their accepted answers, as one figure.
void millionTasks(benchmark::State& state) {
    kal::Random random(2024);
    for (auto _ : state)
        for (int i = 0; i < 1000000; ++i) {
            // i % 3 + 1 runs through the levels 1, 2, 3 and starts again at 1.
            kal::Task task = kal::drawTask(random, i % 3 + 1);
            kal::ExpectedAnswers answers = kal::expectedAnswers(task);
            benchmark::DoNotOptimize(answers);
        }
}
BENCHMARK(millionTasks)->Unit(benchmark::kMillisecond)->Iterations(3);

void formatWithPattern(benchmark::State& state) {
    long double values[64];
    // The remainder is taken in integers before the division: i = 1 gives 7919 / 97, about 81.64,
    // with more decimals than the four in the pattern.
    for (int i = 0; i < 64; ++i) values[i] = (i * 7919 % 999983) / 97.0L;
    int i = 0;
    for (auto _ : state) {
        // The mask takes the index round the 64 values: 64 & 63 is entry 0 again.
        std::string text = kal::formatPattern(values[i++ & 63], "######.####");
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(formatWithPattern);

void writeNumberText(benchmark::State& state) {
    long double values[64];
    // Dividing by 100 leaves at most two decimals, such as 79.19 for i = 1.
    for (int i = 0; i < 64; ++i) values[i] = (i * 7919 % 999983) / 100.0L;
    int i = 0;
    for (auto _ : state) {
        std::string text = kal::numberText(values[i++ & 63]);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(writeNumberText);

void evaluateCalculation(benchmark::State& state) {
    for (auto _ : state) {
        kal::Evaluation e = kal::evaluateExpression("1234.5678/3.25");
        benchmark::DoNotOptimize(e);
    }
}
BENCHMARK(evaluateCalculation);

}  // namespace
