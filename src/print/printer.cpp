/*
 * Turns print statements into single bytes for the current port and keeps track of the output
 * column on the way. Texts pass from statement through sendText and printByte down to send, which
 * counts the columns; an error number travels back up the same way, and statement hands it to the
 * failure handler. One static State holds the settings, the column and the open job for all
 * functions here. At the end of a job the built-in port gives its collected bytes to deliver,
 * which has the PDF made and reports the outcome.
 */
#include "print/printer.hpp"

#include <algorithm>

#include "platform/backend.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "screen/failure.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"

namespace kal::printer {

using namespace kal::literals;

namespace {

constexpr int kNoticeTextLimit = 74;  // the notice box spans columns 3 to 80

void deliver(const std::string& stream);

// The port of a real printout: the job's bytes wait for its end.
class PdfJob : public Port {
  public:
    // Bytes can be left over when installPort dropped an open job without ending it.
    void jobStarted() override { bytes_.clear(); }
    int send(std::uint8_t byte) override {
        bytes_.push_back(static_cast<char>(byte));
        return 0;
    }
    void jobEnded() override {
        std::string stream;
        stream.swap(bytes_);
        deliver(stream);
    }

  private:
    std::string bytes_;
};

struct State {
    platform::PrintSettings settings;
    PdfJob pdfJob;
    // Not owned: an installed port must live until another one replaces it.
    Port* installed = nullptr;
    bool open = false;
    int column = 0;
};

State& state() {
    static State s;
    return s;
}

Port& port() {
    return state().installed ? *state().installed : state().pdfJob;
}

// Bytes from 80h up count as one column each, since CP437 has a character for every one of them.
bool printable(std::uint8_t byte) {
    return byte >= 0x20 && byte != 0x7F;
}

int textWidth(std::string_view text) {
    int width = 0;
    for (char c : text) width += printable(static_cast<std::uint8_t>(c)) ? 1 : 0;
    return width;
}

int send(std::uint8_t byte) {
    int answer = port().send(byte);
    if (answer != 0) return answer;
    // The column changes only after the port took the byte. LF leaves it alone; in CR LF the CR
    // has already reset it.
    if (byte == '\r' || byte == '\f')
        state().column = 0;
    else if (printable(byte))
        ++state().column;
    return 0;
}

int sendLineEnd() {
    if (int answer = send('\r')) return answer;
    return send('\n');
}

int sendText(std::string_view text) {
    // At column 70 a text of width 15 gives 85 > 80 and starts a new line. At column 0 no line end
    // is sent: it would only put an empty line before a long text, which printByte breaks anyway.
    if (state().column > 0 && state().column + textWidth(text) > kLineWidth)
        if (int answer = sendLineEnd()) return answer;
    for (char c : text)
        if (int answer = printByte(static_cast<std::uint8_t>(c))) return answer;
    return 0;
}

bool statement(std::initializer_list<std::string_view> texts, bool lineEnd) {
    int answer = 0;
    for (auto text : texts)
        if ((answer = sendText(text)) != 0) break;
    if (answer == 0 && lineEnd) answer = sendLineEnd();
    if (answer == 0) return true;
    handleFailure(answer);
    return false;
}

// --- Delivery of a finished job -------------------------------------------------

std::string jobNotice(const std::string& fileName, const std::string& printerName) {
    const std::string prompt = "  -- Taste drücken --  "_cp;
    if (printerName.empty()) return "  Ausdruck in " + fileName + prompt;
    std::string head = "  " + fileName + " an ";
    std::string printerText = platform::programFileName(printerName);
    // The min keeps the unsigned subtraction from wrapping when the file name alone is too long. A
    // 12-byte name makes head 18 bytes and the prompt 23, which leaves 33 for the printer's name.
    std::size_t room =
        kNoticeTextLimit - std::min<std::size_t>(kNoticeTextLimit, head.size() + prompt.size());
    if (printerText.size() > room) printerText.resize(room);
    return head + printerText + prompt;
}

void deliver(const std::string& stream) {
    auto delivery = platform::deliverPrintout(stream, state().settings);
    if (delivery.written) platform::backend().printoutReady(delivery.fileName);
    if (!delivery.missingModule.empty()) {
        handleFailureText(missingModuleText(delivery.missingModule));
        screenState().ioErrorFlag = 0;
    }
    // Failures may come along with a written PDF, for example when only lp refuses the job, so the
    // notice below still follows them. The flag is cleared after each message.
    for (int number : delivery.failures) {
        handleFailure(number);
        screenState().ioErrorFlag = 0;
    }
    if (delivery.written)
        showNotice(jobNotice(delivery.fileName, delivery.printerName), palette().palWhite,
                   palette().palBlue);
}

}  // namespace

std::string missingModuleText(const std::string& module) {
    return " Kein Ausdruck: das PDF-Modul " + module + " fehlt   -- Taste drücken -- "_cp;
}

void beginJob() {
    if (state().open) return;
    state().open = true;
    state().column = 0;
    port().jobStarted();
}

void endJob() {
    if (!state().open) return;
    // Closed before jobEnded runs, so an endJob called during delivery does nothing.
    state().open = false;
    state().column = 0;
    port().jobEnded();
}

bool jobOpen() {
    return state().open;
}

int printByte(std::uint8_t byte) {
    beginJob();
    // The break waits for the 81st printable byte. A line of exactly 80 followed by CR LF
    // therefore gives no extra empty line, and control bytes still pass at column 80.
    if (printable(byte) && state().column >= kLineWidth)
        if (int answer = sendLineEnd()) return answer;
    return send(byte);
}

bool printText(std::string_view text) {
    return statement({text}, false);
}
bool printLine(std::initializer_list<std::string_view> texts) {
    return statement(texts, true);
}
bool printLineEnd() {
    return statement({}, true);
}
bool printFormFeed() {
    return statement({"\f"}, false);
}
int printColumn() {
    return state().column;
}

void installPort(Port* p) {
    // An open job is dropped, not delivered: the old port gets no jobEnded.
    state().installed = p;
    state().open = false;
    state().column = 0;
}

void setOutputDirectory(const std::string& directory) {
    state().settings.outputDirectory = directory;
}

void setSpoolCommands(const std::string& lpstat, const std::string& lp) {
    state().settings.lpstat = lpstat;
    state().settings.lp = lp;
}

void setPdfCreationDate(const std::string& isoDate) {
    state().settings.creationDate = isoDate;
}
void setPdfFontPath(const std::string& path) {
    state().settings.fontPath = path;
}

void resetPrinter() {
    state().settings = platform::PrintSettings{};
    installPort(nullptr);
}

}  // namespace kal::printer
