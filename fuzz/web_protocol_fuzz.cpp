// Messages of the browser protocol in both directions: a page's records to the
// program, and the program's records to a page (which the page's screen model
// applies, and the encoder then sends again whole and as a difference).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/web/protocol.hpp"

namespace {

using kal::fuzz::require;
namespace web = kal::platform::web;

void pageToProgram(std::string_view message) {
    std::vector<web::PageInput> inputs;
    bool whole = web::decodePageMessage(message, inputs);
    std::string again;
    for (const auto& input : inputs) {
        switch (input.kind) {
            case web::PageInput::Kind::Key:
                require(input.key.size() == 1 || input.key.size() == 2, "a key of another size");
                if (input.key.size() == 1)
                    require(input.key[0] != '\0', "a lone NUL as a key");
                else
                    require(input.key[0] == '\0' && input.key[1] != '\0' &&
                                static_cast<unsigned char>(input.key[1]) != 0xFF,
                            "a two-byte key without a scan code, or the close request");
                again += web::keyRecord(input.key);
                break;
            case web::PageInput::Kind::Mouse:
                require(input.buttons >= 0 && input.buttons <= 7, "unknown mouse buttons");
                require(input.column >= 0 && input.column < 80 && input.row >= 0 && input.row < 25,
                        "a mouse cell beside the page");
                again += web::mouseRecord(input.buttons, input.column, input.row);
                break;
            case web::PageInput::Kind::WholeScreen:
                again += web::wholeScreenRecord();
                break;
        }
    }
    require(message.starts_with(again), "records written again differ from those read");
    if (whole) require(again == message, "a whole message written again differs");
}

void checkModel(const web::ScreenModel& model) {
    if (!model.hasMode) return;
    require(model.cells.size() == 2u * static_cast<std::size_t>(model.cellCount()),
            "cells of another size than the mode's");
    require(model.cursor >= 0 && model.cursor < model.cellCount(), "a cursor beside the page");
    require(model.pixels.size() == static_cast<std::size_t>(web::pixelWidth(model.graphics)) *
                                       web::pixelHeight(model.graphics),
            "pixels of another size than the mode's");
}

void programToPage(std::uint8_t start, std::string_view message) {
    web::ScreenModel model;
    if (start % 4 == 1) model.setMode(80, 0);
    if (start % 4 == 2) model.setMode(40, 0);
    if (start % 4 == 3) model.setMode(80, 1);
    web::ScreenModel before = model;
    web::applyProgramMessage(model, message);
    checkModel(model);
    for (const auto& name : model.printouts)
        require(web::validPrintoutName(name), "a printout name that may not be offered");
    if (!model.hasMode) return;

    // What the encoder sends of this screen arrives whole, from nothing and
    // from the screen before.
    web::ScreenEncoder encoder;
    web::ScreenModel fromNothing;
    for (const auto& m : encoder.update(model)) {
        require(m.size() <= web::kMaxMessageBytes, "a message too long");
        require(web::applyProgramMessage(fromNothing, m), "the encoder's own message refused");
    }
    require(fromNothing.sameScreen(model), "the whole screen arrived otherwise");
    if (!before.hasMode) return;
    web::ScreenEncoder differ;
    web::ScreenModel page;
    for (const auto& m : differ.update(before)) web::applyProgramMessage(page, m);
    for (const auto& m : differ.update(model))
        require(web::applyProgramMessage(page, m), "the encoder's difference refused");
    require(page.sameScreen(model), "the difference arrived otherwise");
}

}  // namespace

// The first byte: bit 7 a page's message, else a program's, on a screen model
// that starts without a mode, in 80 or 40 columns, or in graphics (bits 0-1).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view message(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x80)
        pageToProgram(message);
    else
        programToPage(data[0], message);
    return 0;
}
