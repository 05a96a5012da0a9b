#pragma once
// A printer port for tests: keeps every byte it takes. `answer` decides each
// attempt (numbered from 0 over the port's life); without it every byte is taken.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "print/printer.hpp"

namespace kal::printer {

class CapturingPort : public Port {
  public:
    std::string bytes;
    int jobsStarted = 0, jobsEnded = 0;
    std::size_t attempts = 0;
    std::function<int(std::size_t attempt, std::uint8_t byte)> answer;

    void jobStarted() override { ++jobsStarted; }
    void jobEnded() override { ++jobsEnded; }
    int send(std::uint8_t byte) override {
        int result = answer ? answer(attempts, byte) : 0;
        ++attempts;
        if (result == 0) bytes.push_back(static_cast<char>(byte));
        return result;
    }
};

}  // namespace kal::printer
