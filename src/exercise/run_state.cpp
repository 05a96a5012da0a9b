/*
 * Keeps one run and one settings object, each built on first use.
 */
#include "exercise/run_state.hpp"

namespace kal {

Run& exerciseRun() {
    static Run run;
    return run;
}

ClassSettings& classSettings() {
    static ClassSettings settings;
    return settings;
}

}  // namespace kal
