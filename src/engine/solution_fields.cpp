/*
 * Turns the numbers of the current task into left-padded text fields for the worked solution and
 * maps a task form to its solution kind. solutionFields reads the shared object behind
 * currentTask, so that task must be filled in first and the kind must match its form. Widths are
 * counted in bytes.
 */
#include "engine/solution_fields.hpp"

#include <algorithm>

#include "engine/numbers.hpp"
#include "engine/task.hpp"

namespace kal {

namespace {

int length(const std::string& text) {
    return static_cast<int>(text.size());
}

// A negative count becomes 0 before the cast, since as size_t it would turn into a huge length.
// \xfa is the middle dot of CP437.
std::string middleDots(int count) {
    return std::string(static_cast<std::size_t>(std::max(count, 0)), '\xfa');
}

std::string rightAligned(const std::string& text, int width) {
    return std::string(static_cast<std::size_t>(std::max(width - length(text), 0)), ' ') + text;
}

}  // namespace

std::optional<SolutionKind> solutionKindFor(int form) {
    switch (form) {
        case 1:
        case 7:
            return SolutionKind::FindBase;
        case 2:
        case 5:
        case 6:
            return SolutionKind::FindValue;
        case 3:
            return SolutionKind::FindRateGeneral;
        case 4:
            return SolutionKind::FindRate;
        default:
            return std::nullopt;
    }
}

std::vector<std::string> solutionFields(SolutionKind kind) {
    const Task& task = currentTask();
    switch (kind) {
        case SolutionKind::FindBase:
            return {dotLedAmountField(task.knownValue), percentField(task.knownPercent)};
        case SolutionKind::FindValue:
            return {dotLedAmountField(task.knownValue), percentField(task.targetPercent)};
        case SolutionKind::FindRateGeneral:
            return {rightAlignedAmountField(task.knownValue),
                    rightAlignedAmountField(task.targetValue),
                    dotLedPercentField(task.knownPercent)};
        case SolutionKind::FindRate:
            break;
    }
    return {rightAlignedAmountField(task.knownValue), rightAlignedAmountField(task.targetValue)};
}

std::string dotLedAmountField(long double amount) {
    // The blank is added outside the dots, so a text of seven digits still gets one and fills all
    // 8 places.
    std::string digits = trimmedNumberText(amount);
    return middleDots(7 - length(digits)) + " " + digits;
}

std::string percentField(long double percent) {
    return rightAligned(numberText(percent), 6);
}

std::string rightAlignedAmountField(long double amount) {
    return rightAligned(numberText(amount), 8);
}

std::string dotLedPercentField(long double percent) {
    // numberText brings its own blank or minus sign, so no separator is added: " 20" has length 3
    // and gets three dots.
    std::string text = numberText(percent);
    return middleDots(6 - length(text)) + text;
}

std::string summaryField(long double value) {
    std::string text = numberText(value);
    return std::string(static_cast<std::size_t>(std::clamp(10 - length(text), 0, 10)), '.') + text;
}

}  // namespace kal
