#pragma once
// The answer box, the praise ticker and the continue question.
#include <string>

namespace kal {

enum class AnswerOutcome { Solved, Wrong, Cancelled };

AnswerOutcome askAnswer(bool& hadWrongAnswer);
void praiseTicker();
std::string askContinue();  // "J" or "N"

}  // namespace kal
