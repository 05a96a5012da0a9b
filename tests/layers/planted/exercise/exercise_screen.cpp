// The exercise screen opens the calculator: allowed on its own.
#include "tools/calculator.hpp"
