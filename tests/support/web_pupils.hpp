#pragma once
// Scripted pupils in the browser protocol over loopback WebSockets, all on
// one thread: each works exercise runs at a pupil's pace (keys in bursts, a
// pause between), gives each task up and stores the run, so that every run
// ends in a record of its own result file. For the service's tests (two
// servers on one class, stopping mid-task) and the load benchmark.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace kal::test {

struct PupilOptions {
    std::string host = "127.0.0.1";
    unsigned short port = 0;
    std::string prefix = "/";  // the class's path, "/7b/"
    int pupils = 1;
    int runs = 1;                  // runs each pupil stores
    std::string namePrefix = "S";  // pupil i is namePrefix + i, padded to 8 characters
    int firstNumber = 1;
    std::chrono::milliseconds keyInterval{300};
    int burst = 10;  // keys typed one interval apart before a pause
    std::chrono::milliseconds pause{1500};
    int digitsPerTask = 10;                       // typed into the calculation line and taken back
    std::chrono::milliseconds connectSpacing{2};  // between pupils' first connects
    std::chrono::seconds screenTimeout{60};       // a screen later than this fails the pupil
    // Each pupil ends its program (Alt+X at the main menu) after its runs.
    bool endProgram = true;
    // Called once every pupil has its first task on the screen (or has given up).
    std::function<void()> allInTask;
    // Called once every pupil is back at the main menu after its runs, before
    // any ends its program.
    std::function<void()> allDone;
};

struct PupilOutcome {
    std::string name;
    int runsStored = 0;         // runs back at the main menu after "n"
    bool refused = false;       // no room: a 503 or the server's notice 5
    int lastNotice = 0;         // the server's last notice reason, 0 for none
    bool programEnded = false;  // the server said the program ended
    std::string failure;        // empty when the script went through
};

struct PupilReport {
    std::vector<PupilOutcome> pupils;
    std::vector<double> latencyMs;  // key sent to the first update after it
    // The same for the keys sent after every pupil had its first task and
    // before all were done: the class at work, without its start.
    std::vector<double> workingLatencyMs;
    int keys = 0;
    int keysWithoutUpdate = 0;  // another key, or the end, came first
};

// Runs the pupils to the end of their scripts (or their failures).
PupilReport runPupils(const PupilOptions& options);

// The name of pupil `number`: exactly 8 characters, so that every pupil has
// a result file of its own.
std::string pupilName(const std::string& prefix, int number);

// Checks the result files of `directory`: every line a whole record that
// reads back to the same bytes, in the file of the name it holds. Adds one
// German line per problem to `problems`; returns the records per file name.
struct RecordCheck {
    std::vector<std::pair<std::string, int>> recordsPerFile;  // file name, records
    std::vector<std::string> problems;
    int records = 0;
};
RecordCheck checkResultFiles(const std::string& directory);

// The value at quantile q (0-1) of `values` (sorted in place); 0 when empty.
double quantile(std::vector<double>& values, double q);

}  // namespace kal::test
