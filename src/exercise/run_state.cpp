/*
 * Holds one function-local static Run, built on the first call.
 */
#include "exercise/run_state.hpp"

namespace kal {

Run& exerciseRun() {
    static Run run;
    return run;
}

}  // namespace kal
