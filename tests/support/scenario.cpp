#include "support/scenario.hpp"

#include "results/password.hpp"

#include "app/program.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/pdf/render.hpp"
#include "platform/exit.hpp"
#include "print/printer.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"

namespace kal::test {

namespace {
// Every test program hashes many passwords; the tuned cost would make each
// verification take a tenth of a second.
[[maybe_unused]] const bool kLowPasswordCost = (usePasswordTestCost(true), true);
}  // namespace

Scenario::Scenario() {
    platform::installBackend(&backend_);
    resetProgramState();
    setPalette('F');
    markActivity();  // as start-up does, so that no screen saver starts at once
    // Tests never reach a real print queue; PDF files go to the current directory.
    printer::setSpoolCommands("false", "false");
    // The PDF renderer is linked in; the program loads it as a module.
    platform::usePdfRenderer(&platform::renderPrintoutPdf);
}

Scenario::~Scenario() {
    platform::installBackend(nullptr);
}

Scenario& Scenario::type(const std::string& written) {
    backend_.pushKeys(written);
    return *this;
}

Scenario& Scenario::click(int row, int column) {
    backend_.pushClick(row, column);
    return *this;
}

Scenario& Scenario::clickMouse(int row, int mouseColumn) {
    backend_.pushMouseCell(row, mouseColumn);
    return *this;
}

Scenario& Scenario::hold(int row, int column, double seconds) {
    backend_.pushPress(row, column);
    backend_.pushIdle(seconds);
    backend_.pushRelease();
    return *this;
}

Scenario& Scenario::idle(double seconds) {
    backend_.pushIdle(seconds);
    return *this;
}

Scenario& Scenario::check(std::function<void()> check) {
    backend_.pushCheck(std::move(check));
    return *this;
}

bool Scenario::run(const std::function<void()>& body) {
    try {
        body();
        return true;
    } catch (const platform::ScriptEnd&) {
        return false;
    }
}

bool Scenario::runUntilExit(const std::function<void()>& body) {
    try {
        body();
    } catch (const ProgramExit&) {
        return true;
    } catch (const platform::ScriptEnd&) {
    }
    return false;
}

std::string Scenario::textCp(int row, int col, int length) {
    int to = length > 0 ? col + length - 1 : textColumns();
    return rowText(row, col, to);
}

std::string Scenario::text(int row, int col, int length) {
    return platform::cp437ToUtf8(textCp(row, col, length));
}

int Scenario::attr(int row, int col) {
    return cellAttribute(row, col);
}
int Scenario::fg(int row, int col) {
    return cellAttribute(row, col) & 0x0F;
}
int Scenario::bg(int row, int col) {
    return (cellAttribute(row, col) >> 4) & 0x07;
}

std::string Scenario::screenDump() {
    std::string out;
    for (int row = 1; row <= 25; ++row) out += text(row) + "\n";
    return out;
}

}  // namespace kal::test
