#pragma once
// The answer box, the praise ticker and the continue question.
#include <string>

#include "engine/diagnosis.hpp"

namespace kal {

enum class AnswerOutcome { Solved, Wrong, Cancelled };

// `lines` are the pupil's calculation lines so far, for the hint after a
// wrong answer when hints are on.
AnswerOutcome askAnswer(bool& hadWrongAnswer, const PupilLines& lines = {});
void praiseTicker();
std::string askContinue();  // "J" or "N"

}  // namespace kal
