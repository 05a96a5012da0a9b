// The teacher's tool on a class of 100 pupils with 1,000 runs each: its
// overview and its export, each from reading the directory to the finished
// text (the export also written to a file). Target: under 1 s each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "class_runs.hpp"
#include "classroom/class_dir.hpp"
#include "classroom/csv_export.hpp"
#include "classroom/overview.hpp"
#include "classroom/records.hpp"
#include "klasse/cli.hpp"
#include "results/result_file.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kal::klasse;

// Together these make 100 x 1,000 = 100,000 records. The labels set at the end of both benchmarks
// repeat the two figures as plain text, so change them together.
constexpr int kPupils = 100;
constexpr int kRuns = 1000;

class BigClass {
  public:
    BigClass() {
        char pattern[] = "/tmp/kalviren-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        for (int p = 0; p < kPupils; ++p) {
            char name[16];
            std::snprintf(name, sizeof name, "Kind%03d", p);
            std::string lines;
            for (int r = 0; r < kRuns; ++r)
                lines += kal::resultRecordLine(
                    kal::bench::classRun(std::string(name) + " Muster", p, r));
            std::ofstream(path_ / (std::string(name) + ".erg"), std::ios::binary) << lines;
        }
    }
    ~BigClass() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

const BigClass& bigClass() {
    // Built on the first call and shared by both benchmarks. They call it before their timed
    // loops, so writing the files is not measured.
    static BigClass c;
    return c;
}

void overview(benchmark::State& state) {
    ClassDirectory directory(bigClass().path());
    for (auto _ : state) {
        ClassSummary summary;
        auto totals = readClass(
            directory, "Lesen",
            [&](const ClassDirectory::Entry&, const kal::ResultRecord& r) { summary.add(r); });
        std::string table = overviewTable(summary.pupils(SortOrder::Name));
        benchmark::DoNotOptimize(table);
        state.counters["records"] = static_cast<double>(totals.records);
    }
    state.SetLabel("100 pupils x 1,000 runs; target < 1 s");
}
BENCHMARK(overview)->Unit(benchmark::kMillisecond);

void exportCsv(benchmark::State& state) {
    ClassDirectory directory(bigClass().path());
    // Lies inside the temporary directory, so it goes when BigClass is destroyed.
    fs::path out = bigClass().path() / "klasse.csv";
    for (auto _ : state) {
        std::string csv = csvHeader(CsvFormat::German);
        readClass(directory, "Export",
                  [&](const ClassDirectory::Entry& e, const kal::ResultRecord& r) {
                      csv += csvRow(CsvFormat::German, e.shownName, r);
                  });
        // Part of the timed loop: each iteration pays for writing the file too.
        writeOutputFile(out.string(), csv);
        state.counters["bytes"] = static_cast<double>(csv.size());
    }
    state.SetLabel("100 pupils x 1,000 runs; target < 1 s");
}
BENCHMARK(exportCsv)->Unit(benchmark::kMillisecond);

}  // namespace
