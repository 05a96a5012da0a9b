#pragma once
// Scenario tests: a script of keys and clicks for the headless backend, and
// readers for the screen as it was presented.
#include <functional>
#include <string>

#include "support/headless.hpp"

namespace kal::test {

class Scenario {
  public:
    Scenario();
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    Scenario& type(const std::string& written);  // "Tom<Enter>1<Enter>"
    Scenario& click(int row, int column);        // a text cell of the current width
    Scenario& clickMouse(int row, int mouseColumn);
    // A button pressed at a text cell and held for `seconds`.
    Scenario& hold(int row, int column, double seconds);
    Scenario& idle(double seconds);
    Scenario& check(std::function<void()> check);

    // Runs `body` until it returns (true) or waits after the end of the script (false).
    bool run(const std::function<void()>& body);
    // Runs `body`; true when it ended the program the way Alt+X does.
    bool runUntilExit(const std::function<void()>& body);

    platform::HeadlessBackend& backend() { return backend_; }

    // Screen readers on the video model, as UTF-8.
    static std::string text(int row, int col = 1, int length = 0);
    static std::string textCp(int row, int col = 1, int length = 0);
    static int fg(int row, int col);
    static int bg(int row, int col);
    static int attr(int row, int col);
    static std::string screenDump();  // 25 rows, UTF-8, one per line

  private:
    platform::HeadlessBackend backend_;
};

}  // namespace kal::test
