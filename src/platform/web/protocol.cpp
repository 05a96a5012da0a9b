/*
 * Turns a picture of the program's screen into compact binary messages, applies such messages to a
 * model, and codes the page's keys, mouse reports and redraw requests going the other way.
 * screenOf makes a ScreenModel from a frame, and ScreenEncoder compares it with the model it last
 * sent and writes the differences through MessageWriter. On the receiving side applyProgramMessage
 * feeds the records one after another to the same model type. The records carry no general length,
 * so sender and receiver must agree on every layout. A mode record fixes the sizes of cells and
 * pixels and therefore has to come before the records that fill them.
 */
#include "platform/web/protocol.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kal::platform::web {
namespace {

// These sizes count the tag byte too, which is why applyRecord asks for one byte less once it has
// read the tag.
constexpr std::size_t kModeBytes = 4;
constexpr std::size_t kCursorBytes = 3;
constexpr std::size_t kShortRunHead = 3;
constexpr std::size_t kRunHead = 5;
constexpr std::size_t kBeepBytes = 5;
constexpr std::size_t kPixelsHead = 7;
// The largest pixel run that still fits a message with its header. The count travels in 16 bits,
// so this must not exceed 65535.
constexpr int kMaxPixelRun = static_cast<int>(kMaxMessageBytes - kPixelsHead);
// Joining two runs across this many unchanged cells never saves a byte: the
// cells cost more than the header of a run of their own.
constexpr int kNoJoinGap = 3;
// Unchanged pixels cost one byte each, a new pixel record its header.
constexpr int kPixelJoinGap = static_cast<int>(kPixelsHead) - 1;

const std::uint8_t kBlank[2] = {' ', 0x07};

// Low byte first, as Reader::u16 expects. Higher bits are dropped, so callers have to keep the
// value within 16 bits.
void putU16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void putU32(std::string& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void putBytes(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    out.append(reinterpret_cast<const char*>(bytes), count);
}

// Reads a message record by record; every read checks the length first.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    // The subtraction cannot wrap as long as at_ never passes the end, which holds when each read
    // is preceded by this check for its bytes.
    bool has(std::size_t n) const { return bytes_.size() - at_ >= n; }
    // Neither this nor the reads below test the length themselves; the caller asks has() or done()
    // first.
    std::uint8_t u8() { return static_cast<std::uint8_t>(bytes_[at_++]); }
    unsigned u16() {
        // Read in a statement of its own, because the operands of | have no fixed order and the
        // two bytes could otherwise change places.
        unsigned low = u8();
        return low | (static_cast<unsigned>(u8()) << 8);
    }
    std::uint32_t u32() {
        std::uint32_t low = u16();
        return low | (static_cast<std::uint32_t>(u16()) << 16);
    }
    // The pointer leads into the message itself and is good only while the caller's bytes live.
    const std::uint8_t* take(std::size_t n) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data() + at_);
        at_ += n;
        return p;
    }

  private:
    std::string_view bytes_;
    std::size_t at_ = 0;
};

// Cells are sent in the text mode only, and a run has at least one.
bool applyCells(ScreenModel& model, Reader& in, unsigned first, unsigned count) {
    // Zero cells in a graphics mode makes the check below refuse any run.
    std::size_t cells = model.graphics ? 0 : model.cells.size() / 2;
    // Comparing count with what is left after first avoids adding the two: with 2000 cells, first
    // 1999 and count 2 fail because 2 > 1. Nothing is copied unless all the tests pass.
    if (count == 0 || first > cells || count > cells - first || !in.has(2 * std::size_t{count}))
        return false;
    std::memcpy(model.cells.data() + 2 * std::size_t{first}, in.take(2 * std::size_t{count}),
                2 * std::size_t{count});
    return true;
}

// Applies one record, and returns false when it is cut short, out of range or unknown. Each case
// checks its values before it changes the model.
bool applyRecord(ScreenModel& model, Reader& in) {
    std::uint8_t tag = in.u8();
    if ((tag & 0xC0) == kTagShortRun) {
        // The low five bits hold the count less one, so 0 means one cell and 31 means 32; an empty
        // run cannot be expressed.
        unsigned count = (tag & 0x1F) + 1u;
        if (!in.has(2)) return false;
        unsigned first = in.u16();
        bool cursorAfter = tag & kShortRunCursorBit;
        // The cursor would land on the cell after the run, so that cell must exist; a run up to
        // the last cell cannot carry it.
        if (cursorAfter && first + count >= model.cells.size() / 2) return false;
        if (!applyCells(model, in, first, count)) return false;
        if (cursorAfter) model.cursor = static_cast<int>(first + count);
        return true;
    }
    switch (tag) {
        case kTagMode: {
            if (!in.has(kModeBytes - 1)) return false;
            int version = in.u8(), columns = in.u8(), graphics = in.u8();
            // Checked before setMode, which sizes the model's buffers from these values.
            if (version != kProtocolVersion || (columns != 40 && columns != 80) ||
                (graphics != 0 && !knownGraphicsMode(graphics)))
                return false;
            model.setMode(columns, graphics);
            return true;
        }
        case kTagScreen:
            // The record has no length: it is as long as the cells of the current mode, so a mode
            // must have been set.
            if (!model.hasMode || model.graphics || !in.has(model.cells.size())) return false;
            std::memcpy(model.cells.data(), in.take(model.cells.size()), model.cells.size());
            return true;
        case kTagCursor: {
            if (!in.has(kCursorBytes - 1)) return false;
            unsigned value = in.u16();
            // Position and visibility share one 16-bit value; the flag is masked out before the
            // position is checked.
            unsigned index = value & ~unsigned{kCursorVisibleBit};
            if (index >= model.cells.size() / 2) return false;
            model.cursor = static_cast<int>(index);
            model.cursorVisible = (value & kCursorVisibleBit) != 0;
            return true;
        }
        case kTagRun: {
            if (!in.has(kRunHead - 1)) return false;
            unsigned first = in.u16();
            unsigned count = in.u16();
            return applyCells(model, in, first, count);
        }
        case kTagBeep: {
            if (!in.has(kBeepBytes - 1)) return false;
            ScreenModel::Beep beep;
            beep.frequency = static_cast<int>(in.u16());
            beep.milliseconds = static_cast<int>(in.u16());
            model.beeps.push_back(beep);
            return true;
        }
        case kTagPrintout: {
            if (!in.has(1)) return false;
            std::size_t length = in.u8();
            if (!in.has(length)) return false;
            std::string name(reinterpret_cast<const char*>(in.take(length)), length);
            if (!validPrintoutName(name)) return false;
            model.printouts.push_back(std::move(name));
            return true;
        }
        case kTagPixels: {
            if (!in.has(kPixelsHead - 1)) return false;
            // In 64 bits the sum of a 32-bit start and a 16-bit count cannot wrap round and slip
            // under the limit.
            std::uint64_t first = in.u32();
            std::uint64_t count = in.u16();
            if (model.graphics == 0 || count == 0 || first + count > model.pixels.size() ||
                !in.has(count))
                return false;
            std::memcpy(model.pixels.data() + first, in.take(count), count);
            return true;
        }
        default:
            // Without a known tag the record's length is unknown, so there is no way to skip to
            // the next one.
            return false;
    }
}

// Where cells differ: the spans of changed cells, as [begin, end).
struct Span {
    int begin = 0, end = 0;
};

// Both vectors must have the same size. A cell counts as changed when its character or its
// attribute differs. If cells 3, 4 and 7 changed, the result is [3, 5) and [7, 8), in ascending
// order and never touching.
std::vector<Span> changedSpans(const std::vector<std::uint8_t>& was,
                               const std::vector<std::uint8_t>& now) {
    std::vector<Span> spans;
    int cells = static_cast<int>(now.size() / 2);
    for (int i = 0; i < cells;) {
        if (std::memcmp(&was[2 * i], &now[2 * i], 2) == 0) {
            ++i;
            continue;
        }
        Span span{i, i + 1};
        while (span.end < cells && std::memcmp(&was[2 * span.end], &now[2 * span.end], 2) != 0)
            ++span.end;
        spans.push_back(span);
        i = span.end;
    }
    return spans;
}

}  // namespace

namespace {

struct ModeSize {
    int graphics, width, height;
};
// A mode has to be listed here to be accepted by applyRecord or kept by screenOf.
constexpr ModeSize kModeSizes[] = {{1, 320, 200}, {3, 720, 348}, {10, 640, 350}};

ModeSize sizeOf(int graphics) {
    for (const auto& m : kModeSizes)
        if (m.graphics == graphics) return m;
    // The zero width marks an unknown mode for knownGraphicsMode, and gives setMode an empty pixel
    // buffer in the text mode.
    return {graphics, 0, 0};
}

}  // namespace

int pixelWidth(int graphics) {
    return sizeOf(graphics).width;
}

int pixelHeight(int graphics) {
    return sizeOf(graphics).height;
}

bool knownGraphicsMode(int graphics) {
    return pixelWidth(graphics) > 0;
}

// Row and column count from 1. In 80 columns, row 2 column 1 is cell 80 and so byte 160. A
// position before the first cell turns into a huge unsigned number and gives 0, like one past the
// end.
std::uint8_t ScreenModel::character(int row, int column) const {
    std::size_t at = 2 * static_cast<std::size_t>((row - 1) * columns + column - 1);
    return at < cells.size() ? cells[at] : 0;
}

std::uint8_t ScreenModel::attribute(int row, int column) const {
    std::size_t at = 2 * static_cast<std::size_t>((row - 1) * columns + column - 1) + 1;
    return at < cells.size() ? cells[at] : 0;
}

std::string ScreenModel::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns; ++column)
        text.push_back(static_cast<char>(character(row, column)));
    return text;
}

// Beeps and printouts are left out, as they are events and not part of the picture.
bool ScreenModel::sameScreen(const ScreenModel& other) const {
    return hasMode == other.hasMode && columns == other.columns && graphics == other.graphics &&
           cells == other.cells && cursor == other.cursor && cursorVisible == other.cursorVisible &&
           pixels == other.pixels;
}

// Starts the mode with blank cells, pixels of colour 0 and a hidden cursor at the first cell.
// Beeps and printouts already collected stay.
void ScreenModel::setMode(int newColumns, int newGraphics) {
    hasMode = true;
    columns = newColumns;
    graphics = newGraphics;
    cells.resize(2 * static_cast<std::size_t>(cellCount()));
    for (std::size_t i = 0; i < cells.size(); i += 2) std::memcpy(&cells[i], kBlank, 2);
    pixels.assign(static_cast<std::size_t>(pixelWidth(graphics)) * pixelHeight(graphics), 0);
    cursor = 0;
    cursorVisible = false;
}

// Stops at the first bad record and returns false; the records before it have already changed the
// model. An empty message is valid and changes nothing.
bool applyProgramMessage(ScreenModel& model, std::string_view message) {
    Reader in(message);
    while (!in.done())
        if (!applyRecord(model, in)) return false;
    return true;
}

// The limit of 255 is what the record's single length byte can hold. Path separators and the two
// dot names are refused, so a name cannot point to another directory. Sender and receiver both
// apply this test.
bool validPrintoutName(std::string_view name) {
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// --- Writing ------------------------------------------------------------------

std::vector<std::string> MessageWriter::take() {
    // The swap leaves the writer empty, ready for new messages.
    std::vector<std::string> out;
    out.swap(messages_);
    return out;
}

// Gives the message the next record goes into, opening a new one when the record would not fit, so
// that no record is split. A message that starts with a printout takes nothing more. A record
// above the limit still gets a message to itself. The reference holds only until another message
// is added.
std::string& MessageWriter::room(std::size_t bytes) {
    bool sealed = !messages_.empty() && !messages_.back().empty() &&
                  static_cast<std::uint8_t>(messages_.back()[0]) == kTagPrintout;
    if (messages_.empty() || sealed || messages_.back().size() + bytes > kMaxMessageBytes)
        messages_.emplace_back();
    return messages_.back();
}

void MessageWriter::mode(int columns, int graphics) {
    auto& out = room(kModeBytes);
    out.push_back(static_cast<char>(kTagMode));
    out.push_back(static_cast<char>(kProtocolVersion));
    out.push_back(static_cast<char>(columns));
    out.push_back(static_cast<char>(graphics));
}

// The length is not sent, so the cells must match the mode announced before.
void MessageWriter::screen(const std::vector<std::uint8_t>& cells) {
    auto& out = room(1 + cells.size());
    out.push_back(static_cast<char>(kTagScreen));
    putBytes(out, cells.data(), cells.size());
}

void MessageWriter::cursor(int index, bool visible) {
    auto& out = room(kCursorBytes);
    out.push_back(static_cast<char>(kTagCursor));
    // The index has to stay below the visibility bit, or it would be read back as part of the
    // flag.
    putU16(out, static_cast<unsigned>(index) | (visible ? kCursorVisibleBit : 0u));
}

// The count must be at least 1, because the short form stores count - 1. Three cells take 3 + 6 =
// 9 bytes there and 11 in the long form. The long form has no place for cursorAfter, so a caller
// may set it only for a run of at most kShortRunCells.
void MessageWriter::run(int first, const std::uint8_t* cells, int count, bool cursorAfter) {
    std::size_t bytes = 2 * static_cast<std::size_t>(count);
    if (count <= kShortRunCells) {
        auto& out = room(kShortRunHead + bytes);
        out.push_back(
            static_cast<char>(kTagShortRun | (cursorAfter ? kShortRunCursorBit : 0) | (count - 1)));
        putU16(out, static_cast<unsigned>(first));
        putBytes(out, cells, bytes);
        return;
    }
    auto& out = room(kRunHead + bytes);
    out.push_back(static_cast<char>(kTagRun));
    putU16(out, static_cast<unsigned>(first));
    putU16(out, static_cast<unsigned>(count));
    putBytes(out, cells, bytes);
}

// The caller keeps count between 1 and kMaxPixelRun; a larger run would burst the message limit
// and an empty one is refused by the receiver.
void MessageWriter::pixels(std::uint32_t first, const std::uint8_t* colours, int count) {
    auto& out = room(kPixelsHead + static_cast<std::size_t>(count));
    out.push_back(static_cast<char>(kTagPixels));
    putU32(out, first);
    putU16(out, static_cast<unsigned>(count));
    putBytes(out, colours, static_cast<std::size_t>(count));
}

void MessageWriter::beep(int frequency, int milliseconds) {
    auto& out = room(kBeepBytes);
    out.push_back(static_cast<char>(kTagBeep));
    // Clamped because putU16 would cut off the high bits and turn 65536 into 0.
    putU16(out, static_cast<unsigned>(std::clamp(frequency, 0, 0xFFFF)));
    putU16(out, static_cast<unsigned>(std::clamp(milliseconds, 0, 0xFFFF)));
}

void MessageWriter::printout(std::string_view name) {
    if (!validPrintoutName(name)) return;
    // Bypasses room() so that the printout begins a message, which is how room() recognises it and
    // keeps later records out.
    messages_.emplace_back();
    auto& out = messages_.back();
    out.push_back(static_cast<char>(kTagPrintout));
    out.push_back(static_cast<char>(name.size()));
    out.append(name);
}

// --- The encoder ----------------------------------------------------------------

ScreenModel screenOf(const Frame& frame) {
    ScreenModel screen;
    // A mode without a known size is shown as text, since there would be no pixels to send.
    int graphics = knownGraphicsMode(frame.graphicsMode) ? frame.graphicsMode : 0;
    screen.setMode(frame.width == 40 ? 40 : 80, graphics);
    if (graphics) {
        // The toolkit keeps the pixels in the mode's own size.
        if (frame.pixels)
            std::copy_n(frame.pixels->begin(), std::min(frame.pixels->size(), screen.pixels.size()),
                        screen.pixels.begin());
    } else if (frame.video) {
        // The frame's video memory must hold at least as many bytes as the cells of the chosen
        // width.
        std::memcpy(screen.cells.data(), frame.video, screen.cells.size());
    }
    // The frame counts from 1 and the model from 0: row 2, column 5 of 80 becomes 80 + 4 = 84.
    // Clamping keeps the index on the screen.
    int row = std::clamp(frame.cursorRow, 1, kRows);
    int column = std::clamp(frame.cursorCol, 1, screen.columns);
    screen.cursor = (row - 1) * screen.columns + column - 1;
    screen.cursorVisible = frame.cursorVisible;
    return screen;
}

// Returns the messages that take a receiver from the last picture sent to the target, none when
// both are equal. The caller has to deliver them all in order, because the next call starts from
// this target.
std::vector<std::string> ScreenEncoder::update(ScreenModel target) {
    MessageWriter out;
    // A change of mode resizes the buffers, so there is nothing to compare cell by cell. Past this
    // test both models have the same layout, which writeCells and writePixels rely on.
    if (!sent_.hasMode || sent_.columns != target.columns || sent_.graphics != target.graphics) {
        writeWhole(out, target);
    } else {
        bool cursorTold = false;
        if (target.graphics == 0)
            writeCells(out, target, cursorTold);
        else
            writePixels(out, target);
        // Skipped when a run of cells has already carried the cursor to its place.
        if (!cursorTold &&
            (target.cursor != sent_.cursor || target.cursorVisible != sent_.cursorVisible))
            out.cursor(target.cursor, target.cursorVisible);
    }
    sent_ = std::move(target);
    // sent_ stands for the picture only; events must not stay in it.
    sent_.beeps.clear();
    sent_.printouts.clear();
    return out.take();
}

// The last picture sent, written for a receiver that has none yet. It leaves sent_ as it is, so
// later updates fit both old and new receivers. Empty before the first update.
std::vector<std::string> ScreenEncoder::whole() const {
    MessageWriter out;
    if (sent_.hasMode) writeWhole(out, sent_);
    return out.take();
}

void ScreenEncoder::writeWhole(MessageWriter& out, const ScreenModel& screen) {
    // The mode goes first because it clears the receiver's cells, pixels and cursor.
    out.mode(screen.columns, screen.graphics);
    if (screen.graphics == 0) {
        out.screen(screen.cells);
    } else {
        int total = static_cast<int>(screen.pixels.size());
        // Cut into slices that each fill at most one message.
        for (int first = 0; first < total; first += kMaxPixelRun)
            out.pixels(static_cast<std::uint32_t>(first), screen.pixels.data() + first,
                       std::min(kMaxPixelRun, total - first));
    }
    out.cursor(screen.cursor, screen.cursorVisible);
}

// The runs with the fewest bytes: neighbouring spans of changed cells are
// joined where the unchanged cells between cost less than another header, and
// a short run that ends where the cursor moves to carries it.
void ScreenEncoder::writeCells(MessageWriter& out, const ScreenModel& target,
                               bool& cursorTold) const {
    auto spans = changedSpans(sent_.cells, target.cells);
    if (spans.empty()) return;
    // The bit on a short run moves the cursor but says nothing about its visibility, so a change
    // of that needs a cursor record.
    bool cursorMoves = target.cursor != sent_.cursor && target.cursorVisible == sent_.cursorVisible;
    auto groupCost = [&](int begin, int end) {
        int cells = end - begin;
        bool shortRun = cells <= kShortRunCells;
        int cost = static_cast<int>(shortRun ? kShortRunHead : kRunHead) + 2 * cells;
        // Carrying the cursor saves its 3-byte record: two cells that end at the cursor cost 3 + 4
        // - 3 = 4.
        if (shortRun && cursorMoves && end == target.cursor) cost -= static_cast<int>(kCursorBytes);
        return cost;
    };
    std::size_t k = spans.size();
    // best[j] is the lowest cost of sending the first j spans. Joining greedily would not do,
    // since a join can push a run past kShortRunCells into the longer header or lose the chance to
    // carry the cursor.
    std::vector<int> best(k + 1, 0);
    std::vector<std::size_t> start(k + 1, 0);  // the first span of the group ending before j
    for (std::size_t j = 1; j <= k; ++j) {
        best[j] = std::numeric_limits<int>::max();
        // Tries each last group, spans i to j - 1, from the shortest up. For single changed cells
        // 10 and 12 with the cursor elsewhere, two runs cost 5 + 5 = 10 and one run of three cells
        // 3 + 6 = 9, so they are joined; for 10 and 13 it is 10 against 11, and they stay apart.
        for (std::size_t i = j; i-- > 0;) {
            // Any longer group would span this gap as well, so the search can end here. The first
            // round never breaks, so start[j] is always below j and the walk back below ends.
            if (i + 1 < j && spans[i + 1].begin - spans[i].end >= kNoJoinGap) break;
            int cost = best[i] + groupCost(spans[i].begin, spans[j - 1].end);
            if (cost < best[j]) {
                best[j] = cost;
                start[j] = i;
            }
        }
    }
    std::vector<Span> groups;
    // Follows the choices from the last span to the first, so the groups come out backwards and
    // are written in reverse.
    for (std::size_t j = k; j > 0; j = start[j])
        groups.push_back({spans[start[j]].begin, spans[j - 1].end});
    for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
        int count = g->end - g->begin;
        // Must be the same condition as in groupCost, or the costs would not match what is
        // written.
        bool carries = cursorMoves && count <= kShortRunCells && g->end == target.cursor;
        out.run(g->begin, target.cells.data() + 2 * g->begin, count, carries);
        cursorTold = cursorTold || carries;
    }
}

// Walks the pixels once, without weighing alternatives as writeCells does: a run goes on over
// short unchanged gaps and ends after its last changed pixel.
void ScreenEncoder::writePixels(MessageWriter& out, const ScreenModel& target) const {
    const auto& was = sent_.pixels;
    const auto& now = target.pixels;
    if (was == now) return;
    int total = static_cast<int>(now.size());
    for (int i = 0; i < total;) {
        if (was[i] == now[i]) {
            ++i;
            continue;
        }
        int begin = i, end = i + 1;
        // The bound on at keeps the run, gaps included, within one message; what is left starts a
        // new record.
        for (int at = end; at < total && at - begin < kMaxPixelRun; ++at) {
            if (was[at] == now[at]) {
                // Gaps of up to six pixels are joined. With changes at 100 and 107, one record
                // takes 7 + 8 = 15 bytes where two take 16; with 100 and 108 both ways cost 16,
                // and the run ends at 101.
                if (at - end >= kPixelJoinGap) break;
                continue;
            }
            end = at + 1;
        }
        out.pixels(static_cast<std::uint32_t>(begin), now.data() + begin, end - begin);
        i = end;
    }
}

// --- The page's records -----------------------------------------------------------

bool decodePageMessage(std::string_view message, std::vector<PageInput>& out) {
    Reader in(message);
    while (!in.done()) {
        std::uint8_t tag = in.u8();
        PageInput input;
        switch (tag) {
            case kTagKey: {
                if (!in.has(1)) return false;
                std::uint8_t c = in.u8();
                // A zero byte is the prefix of an extended key and has a record of its own.
                if (c == 0) return false;
                input.key = std::string(1, static_cast<char>(c));
                break;
            }
            case kTagExtendedKey: {
                if (!in.has(1)) return false;
                std::uint8_t scan = in.u8();
                // Not a key: the window's close button has no page of its own.
                if (scan == 0 || scan == 0xFF) return false;
                // Built from a list of characters, because a string literal would end at its
                // leading zero.
                input.key = std::string{'\0', static_cast<char>(scan)};
                break;
            }
            case kTagMouse: {
                if (!in.has(3)) return false;
                input.kind = PageInput::Kind::Mouse;
                input.buttons = in.u8();
                input.column = in.u8();
                input.row = in.u8();
                // Column and row count from 0 here, and the column limit is that of 80 columns
                // whatever the mode. The buttons are three bits.
                if (input.buttons > 7 || input.column > 79 || input.row > kRows - 1) return false;
                break;
            }
            case kTagWholeScreen:
                input.kind = PageInput::Kind::WholeScreen;
                break;
            default:
                return false;
        }
        out.push_back(std::move(input));
    }
    return true;
}

// The reverse of the two key cases above: one non-zero byte, or a zero followed by the scan code.
// Anything else, the empty string included, gives no record.
std::string keyRecord(const std::string& dosKey) {
    if (dosKey.size() == 1 && dosKey[0] != '\0') return {static_cast<char>(kTagKey), dosKey[0]};
    if (dosKey.size() == 2 && dosKey[0] == '\0')
        return {static_cast<char>(kTagExtendedKey), dosKey[1]};
    return "";
}

// The values are not checked here; decodePageMessage refuses the message if buttons exceed 7, the
// column 79 or the row kRows - 1.
std::string mouseRecord(int buttons, int column, int row) {
    return {static_cast<char>(kTagMouse), static_cast<char>(buttons), static_cast<char>(column),
            static_cast<char>(row)};
}

std::string wholeScreenRecord() {
    return std::string(1, static_cast<char>(kTagWholeScreen));
}

}  // namespace kal::platform::web
