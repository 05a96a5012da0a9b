#pragma once
// The central failure handler: a numbered German message in the notice box.
#include <string>

#include "platform/errors.hpp"

namespace kal {

// The text handleFailure shows for an error number.
std::string failureText(int number);

// Shows the message, raises ioErrorFlag; the caller skips the rest of its step.
void handleFailure(int number);
// The same for a failure that says more than its number can.
void handleFailureText(const std::string& text);

}  // namespace kal
