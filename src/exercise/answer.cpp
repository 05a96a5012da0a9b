#include "exercise/answer.hpp"

namespace kal {

AnswerOutcome askAnswer(bool&) { return AnswerOutcome::Cancelled; }
void praiseTicker() {}
std::string askContinue() { return "N"; }

}  // namespace kal
