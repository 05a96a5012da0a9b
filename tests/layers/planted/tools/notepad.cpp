// The notepad reaching back into the exercise: with the include above, a cycle.
#include "exercise/task.hpp"
