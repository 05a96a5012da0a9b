// The teacher's web page on a class of 35 pupils with 200 runs each: the
// server's time for the overview (reading the directory, sorting, the HTML
// with a chart per pupil), signed in. Goal: under 0.2 s. Beside it one page
// of a pupil's file of 1,000,000 runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "class_runs.hpp"
#include "klasse/setup.hpp"
#include "results/password.hpp"
#include "results/result_file.hpp"
#include "webserver/teacher/teacher_page.hpp"

namespace {

namespace fs = std::filesystem;
using kal::web::Request;

constexpr int kPupils = 35;
constexpr int kRuns = 200;
constexpr int kLongFile = 1000000;
const std::string kPassword = "geheim1";

// A class directory with its password, a signed-in teacher and its cookie.
class BenchClass {
  public:
    explicit BenchClass(bool longFile) {
        char pattern[] = "/tmp/kalviren-bench-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        kal::usePasswordTestCost(true);
        std::ifstream in(std::string(KAL_BINARY_DIR) + "/bin/kalviren.doc", std::ios::binary);
        std::string manual((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(path_ / "kalviren.doc", std::ios::binary) << kal::klasse::manualWithPassword(
            manual, kal::encodePassword(kal::padPassword(kPassword)));
        if (longFile) {
            std::ofstream out(path_ / "Lang.erg", std::ios::binary);
            std::string block;
            for (int r = 0; r < kLongFile; ++r) {
                block += kal::resultRecordLine(kal::bench::classRun("Lang", 0, r));
                if (block.size() > (1 << 20)) out << std::exchange(block, "");
            }
            out << block;
        } else {
            for (int p = 0; p < kPupils; ++p) {
                char name[16];
                std::snprintf(name, sizeof name, "Kind%02d", p);
                std::string lines;
                for (int r = 0; r < kRuns; ++r)
                    lines += kal::resultRecordLine(
                        kal::bench::classRun(std::string(name) + " Muster", p, r));
                std::ofstream(path_ / (std::string(name) + ".erg"), std::ios::binary) << lines;
            }
        }
        klass_ = {"7b", "/7b/", path_.string()};
        auto form = send("GET", "/7b/lehrer", "");
        cookie_ = cookieOf(form);
        std::smatch token;
        std::regex_search(form.body, token, std::regex("name=\"token\" value=\"([0-9a-f]+)\""));
        cookie_ = cookieOf(send("POST", "/7b/lehrer/anmelden",
                                "passwort=" + kPassword + "&token=" + token[1].str()));
    }
    ~BenchClass() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    kal::web::Response send(const std::string& method, const std::string& target,
                            const std::string& body) {
        Request request{method, target, {}, body, "127.0.0.1", false};
        if (!cookie_.empty()) request.headers.push_back({"cookie", "kalviren-lehrer=" + cookie_});
        return kal::web::handleTeacher(request, klass_, sessions_);
    }

  private:
    static std::string cookieOf(const kal::web::Response& r) {
        for (const auto& [name, value] : r.headers)
            if (name == "Set-Cookie") return value.substr(16, value.find(';') - 16);
        throw std::runtime_error("no cookie");
    }
    fs::path path_;
    kal::web::TeacherClass klass_;
    kal::web::TeacherSessions sessions_;
    std::string cookie_;
};

void overviewPage(benchmark::State& state) {
    static BenchClass c(false);
    for (auto _ : state) {
        auto page = c.send("GET", "/7b/lehrer?sortieren=prozent", "");
        if (page.status != 200) state.SkipWithError("the overview did not come");
        state.counters["bytes"] = static_cast<double>(page.body.size());
    }
    state.SetLabel("35 pupils x 200 runs; goal < 200 ms");
}
BENCHMARK(overviewPage)->Unit(benchmark::kMillisecond);

void pupilPageOfAMillionRuns(benchmark::State& state) {
    static BenchClass c(true);
    int page = 1;
    for (auto _ : state) {
        auto shown =
            c.send("GET", "/7b/lehrer/schueler?datei=Lang.erg&seite=" + std::to_string(page), "");
        if (shown.status != 200) state.SkipWithError("the page did not come");
        page = page * 7919 % 20000 + 1;
    }
    state.SetLabel("one page of 50 of a 1,000,000-run file, with its chart");
}
BENCHMARK(pupilPageOfAMillionRuns)->Unit(benchmark::kMillisecond);

}  // namespace
