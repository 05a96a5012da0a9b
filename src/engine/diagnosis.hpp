#pragma once
// What a wrong answer or a wrong calculation line shows about the mistake
// behind it, told as one short hint of at most three lines of at most 38
// characters (CP437). Only exact matches count: a number that no kind, or
// more than one kind, explains gets no specific hint.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/judge.hpp"
#include "engine/task.hpp"

namespace kal {

enum class HintKind {
    // after a wrong answer, in the order they are looked for
    Typo,              // the answer is not the result of the pupil's own second line
    StepTwoOperation,  // the second line divides where it must multiply, or the other way
    PlusMinus,         // a line adds or subtracts
    OnlyFirstStep,     // the value of 1 % (or of one unit)
    NoDivisionBy100,   // V * Q, or the fraction instead of the percentage
    SwappedBase,       // the wrong amount taken for 100 % (or for the known percentage)
    AboveHundred,      // only the part above 100 %
    ShiftedPoint,      // the digits of the answer, 10, 100, ... times too large or small
    EarlyRounding,     // the value of step 1 rounded to 0 to 3 places and carried on
    LastRounding,      // cut instead of rounded, or too few places
    // after a wrong line
    LineRounded,        // rounded or cut where all four places were wanted
    LineOperation,      // the result of the other operation of its pair (* and /, + and -)
    LineDigitsSwapped,  // two neighbouring digits of the result swapped
    LinePlusMinus,      // the sum or difference where the line multiplies or divides
};

inline constexpr std::size_t kHintLines = 3;
inline constexpr std::size_t kHintWidth = 38;

struct Diagnosis {
    HintKind kind;
    std::vector<std::string> text;  // CP437, at most kHintLines of at most kHintWidth
};

// The lines the pupil has got right so far (row 12, then row 14).
struct PupilLines {
    std::optional<PupilLine> first, second;
};

// The kind of mistake a wrong answer shows; nothing for an accepted answer,
// when the pupil's own lines lead to an accepted answer, or when no kind or
// two kinds explain it.
std::optional<Diagnosis> diagnoseAnswer(const Task& task, const std::string& answer,
                                        const PupilLines& lines);
// The kind of slip a complete line with a wrong result shows.
std::optional<Diagnosis> diagnoseLine(const PupilLine& line);

// "Das stimmt noch nicht. Mit H siehst du den Dreisatz."
const std::vector<std::string>& plainHint();

// The hints of one task: each kind is told once, after that the plain hint.
class HintLog {
  public:
    std::vector<std::string> hintFor(const std::optional<Diagnosis>& diagnosis);
    void clear() { shown_.clear(); }

  private:
    std::set<HintKind> shown_;
};

// The hints of the task on screen.
HintLog& taskHints();

}  // namespace kal
