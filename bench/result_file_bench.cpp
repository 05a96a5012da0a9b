// A result file of a million records (76 MB): how long the viewer takes to
// open it, how much memory that costs at the peak, and that the printout
// reaches every record.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/headless.hpp"
#include "print/printer.hpp"
#include "results/printout.hpp"
#include "results/result_file.hpp"

namespace {

constexpr int kRecords = 1000000;

// Reads the VmHWM line of /proc/self/status, the highest resident memory the process has reached,
// in kilobytes. When the file or the line is missing, the result stays -1.
long residentPeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            break;
        }
        // Drops the values after a label, so that the next read into key starts at the label of
        // the following line.
        status.ignore(4096, '\n');
    }
    return value;
}

// On Linux, writing 5 here sets the peak back to the current resident size. The temporary stream
// closes at the end of the statement, so the reset is done before the caller reads the peak.
void resetResidentPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The directory with the file, made once for all runs.
const std::string& benchDirectory() {
    static const std::string dir = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kalviren-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::ofstream out(pattern + "/Klasse.erg", std::ios::binary);
        std::string block;
        for (int i = 0; i < kRecords; ++i) {
            kal::ResultRecord r{"Kind " + std::to_string(i % 30),
                                "mittel",
                                "24.12.95",
                                "10:15",
                                "10:42",
                                12,
                                10,
                                i % 5,
                                83.3f};
            block += kal::resultRecordLine(r);
            // Records go out in pieces of a little over 1 MiB, which keeps the whole text out of
            // memory; the rest is written after the loop.
            if (block.size() > (1 << 20)) {
                out << block;
                block.clear();
            }
        }
        out << block;
        std::atexit([] { std::filesystem::remove_all(dir); });
        return pattern;
    }();
    return dir;
}

// Counts the records a printout sends ("Name " starts each) and its pages.
class CountingPort : public kal::printer::Port {
  public:
    long records = 0, pages = 0;
    int send(std::uint8_t byte) override {
        static const char kName[] = "\r\n    Name ";
        // Matches the pattern across single-byte calls: matched_ is the number of its bytes seen
        // so far. After a mismatch no longer fallback is needed, because \r occurs just at the
        // start of the pattern: for \r\r\n the second \r sets matched_ to 1 and the \n then makes
        // it 2.
        matched_ = byte == static_cast<std::uint8_t>(kName[matched_]) ? matched_ + 1
                   : byte == '\r'                                     ? 1
                                                                      : 0;
        if (kName[matched_] == '\0') {
            ++records;
            matched_ = 0;
        }
        pages += byte == '\f';
        return 0;
    }

  private:
    std::size_t matched_ = 0;
};

void openMillionRecords(benchmark::State& state) {
    std::filesystem::current_path(benchDirectory());
    kal::platform::HeadlessBackend backend;
    kal::platform::installBackend(&backend);
    long peakGrowth = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        // Without the reset, the peak of an earlier iteration, or of building the file, would hide
        // what this one adds. The largest growth of the five iterations is reported.
        resetResidentPeak();
        long before = residentPeakKilobytes();
        auto records = kal::ResultRecords::open("Klasse.erg");
        if (!records) state.SkipWithError("the file cannot be opened");
        count = records ? records->size() : 0;
        auto last = records->read(count - 7, 7);
        benchmark::DoNotOptimize(last);
        peakGrowth = std::max(peakGrowth, residentPeakKilobytes() - before);
    }
    kal::platform::installBackend(nullptr);
    state.counters["records"] = static_cast<double>(count);
    state.counters["peak_memory_MB"] = static_cast<double>(peakGrowth) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size("Klasse.erg")) / 1e6;
}
BENCHMARK(openMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void printMillionRecords(benchmark::State& state) {
    std::filesystem::current_path(benchDirectory());
    CountingPort port;
    for (auto _ : state) {
        // A new backend starts each iteration with its own keys. The loop below runs from 0
        // through 55556 (1000000 / 18 + 1), so 55557 blanks are pushed before the printout starts.
        kal::platform::HeadlessBackend backend;
        kal::platform::installBackend(&backend);
        // The first notice, then one for every page after the first.
        for (int i = 0; i <= kRecords / 18 + 1; ++i) backend.pushKey(" ");
        kal::printer::installPort(&port);
        auto records = kal::ResultRecords::open("Klasse.erg");
        // Cleared in each iteration, so the counters describe the last printout and not a sum.
        port.records = port.pages = 0;
        kal::printResultStatistics(*records);
        kal::printer::installPort(nullptr);
        kal::platform::installBackend(nullptr);
    }
    state.counters["records_printed"] = static_cast<double>(port.records);
    state.counters["pages"] = static_cast<double>(port.pages);
}
BENCHMARK(printMillionRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
