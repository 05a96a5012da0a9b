#include "webserver/page_input.hpp"

#include <algorithm>

namespace kal::web {

namespace {

// The length of a record the program takes from a page; 0 for any other tag.
std::size_t recordLength(unsigned char tag) {
    switch (tag) {
        case 0x10:  // key
        case 0x11:  // extended key
            return 2;
        case 0x12:  // mouse
            return 4;
        case 0x13:  // whole screen
            return 1;
        default:
            return 0;
    }
}

}  // namespace

bool KeyBucket::take(Clock::time_point now) {
    if (started_) {
        double seconds = std::chrono::duration<double>(now - last_).count();
        if (seconds > 0) tokens_ = std::min(burst_, tokens_ + seconds * rate_);
    }
    started_ = true;
    last_ = std::max(last_, now);
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

std::string admittedRecords(std::string_view message, KeyBucket& bucket,
                            KeyBucket::Clock::time_point now) {
    std::string out;
    while (!message.empty()) {
        std::size_t length = recordLength(static_cast<unsigned char>(message.front()));
        if (length == 0 || length > message.size()) break;
        if (bucket.take(now)) out.append(message.substr(0, length));
        message.remove_prefix(length);
    }
    return out;
}

}  // namespace kal::web
