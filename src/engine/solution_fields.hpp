#pragma once
// The numbers of the worked rule-of-three solution: its kind per task form
// and the padded number fields of its scheme.
#include <optional>
#include <string>
#include <vector>

namespace kal {

enum class SolutionKind { FindBase, FindValue, FindRateGeneral, FindRate };

// Forms 1 and 7 look for the base, 2, 5 and 6 for the value, 3 and 4 for the
// rate; any other form has no walkthrough.
std::optional<SolutionKind> solutionKindFor(int form);

// The padded fields of the two scheme lines of step 1 for the global task,
// without drawing: FindBase and FindValue give the amount and the percent
// field, FindRateGeneral the fields of a, b and P, FindRate those of G and W.
std::vector<std::string> solutionFields(SolutionKind kind);

// Padded number fields (CP437). Each keeps its width while the number text
// fits, which the task generator ensures; a longer text is kept whole.
std::string dotLedAmountField(long double amount);        // 8: "····· 30"
std::string percentField(long double percent);            // 6: "    15"
std::string rightAlignedAmountField(long double amount);  // 8: "     250"
std::string dotLedPercentField(long double percent);      // 6: "··· 20"
std::string summaryField(long double value);              // 10: "....... 30"

}  // namespace kal
