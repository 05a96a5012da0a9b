// Two machines of a district on one class directory (a shared NFS export
// behind a balancer with sticky sessions), here two servers on one directory:
// every pupil's runs land whole in that pupil's own file.
#include <gtest/gtest.h>

#include <future>

#include "service/service_run.hpp"
#include "support/web_pupils.hpp"

namespace kal {
namespace {

using namespace test;
using namespace std::chrono_literals;

TEST(TwoServers, OnOneClassDirectoryKeepEveryRecordWholeInItsFile) {
    constexpr int kPupils = 100, kRuns = 2;
    RealClass klasse;
    Service first({"--klasse", "k=" + klasse.string()});
    Service second({"--klasse", "k=" + klasse.string()});
    auto pupilsOf = [&](const Service& service, const char* prefix) {
        PupilOptions options = quickPupils(service.port(), "/k/", kPupils, kRuns);
        options.namePrefix = prefix;
        options.keyInterval = 10ms;
        options.digitsPerTask = 3;
        options.connectSpacing = 5ms;
        return options;
    };
    auto a = std::async(std::launch::async, [&] { return runPupils(pupilsOf(first, "A")); });
    auto b = std::async(std::launch::async, [&] { return runPupils(pupilsOf(second, "B")); });
    for (const PupilReport& report : {a.get(), b.get()})
        for (const auto& pupil : report.pupils) {
            EXPECT_EQ(pupil.failure, "") << pupil.name;
            EXPECT_EQ(pupil.runsStored, kRuns) << pupil.name;
        }
    RecordCheck check = checkResultFiles(klasse.string());
    for (const auto& problem : check.problems) ADD_FAILURE() << problem;
    ASSERT_EQ(check.recordsPerFile.size(), static_cast<std::size_t>(2 * kPupils));
    for (const auto& [file, records] : check.recordsPerFile) EXPECT_EQ(records, kRuns) << file;
}

}  // namespace
}  // namespace kal
