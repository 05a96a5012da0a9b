#pragma once
// Task 1 of a run on the exercise screen: "250 kg sind 20 % / Wieviel kg sind
// 100 %" (answer 1250), for pupil Tom at level leicht.

namespace kal::test {

// The exercise screen in `width` columns (80: between the shaded bars of a
// monochrome display) with the task set; `withTaskLines` also writes them.
void showExerciseTask(int width, bool withTaskLines = false);

}  // namespace kal::test
