/*
 * Keeps a plain pointer to the installed backend, never freed here; asking before installation
 * throws.
 */
#include "platform/backend.hpp"

#include <stdexcept>

namespace kal::platform {
namespace {
Backend* installed = nullptr;
}

Backend& backend() {
    if (!installed) throw std::logic_error("no platform backend installed");
    return *installed;
}

void installBackend(Backend* b) {
    installed = b;
}

}  // namespace kal::platform
