/*
 * Checks at start-up that the program file and the manual file exist, and compares the program
 * file's length with the one recorded near the start of the manual. checkProgramFiles leads the
 * way: a missing file ends the program through an exception, while a failed read is reported and
 * the check given up. A differing or unrecorded length brings up a warning, and only two
 * confirmations in a row let storeLength overwrite the record's field in place. Helpers that
 * return an empty optional have already reported the failure, so their callers just stop.
 */
#include "startup_check/check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "manual/manual_file.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/exit.hpp"
#include "platform/keys.hpp"
#include "screen/failure.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/video.hpp"

namespace kal {
namespace {

using namespace kal::literals;

// Clears the flag once the failure has been handled, so that start-up goes on without a pending
// I/O error.
void reportFailure(int errnoValue) {
    handleFailure(errorNumberForErrno(errnoValue));
    screenState().ioErrorFlag = 0;
}

// The on-disk name of a regular file called `name` in any case that this
// user can read; empty when there is none.
std::string findReadableFile(const std::string& name) {
    std::string found = platform::findFile(name);
    std::error_code ec;
    if (found.empty() || !std::filesystem::is_regular_file(found, ec)) return "";
    // Being a regular file does not mean that this user may read it, so it is opened once as a
    // test and closed again.
    int fd = platform::openRegularFile(found, O_RDONLY);
    if (fd < 0) return "";
    ::close(fd);
    return found;
}

// Leaves by throwing ProgramExit after a key, so callers need no return after it and may rely on
// the file existing from there on.
[[noreturn]] void endForMissingFile(const std::string& shownName, const std::string& directory) {
    clearScreen();
    beep();
    setColours(7, 0);
    writeAt(3, 1, "Die Datei " + shownName + " ist nicht im Verzeichnis " + directory);
    endLine();
    // Below the message, however many lines a long directory took.
    endLine();
    putText("Eine Taste beendet das Programm.");
    endLine();
    waitKeyboardOnly();
    throw ProgramExit{1};
}

std::string lowerName(std::string name) {
    for (char& c : name) c = keys::lowerCp437(c);
    return name;
}

std::optional<std::uint64_t> programLength(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        reportFailure(ec.value());
        return std::nullopt;
    }
    return size;
}

std::optional<std::string> readHead(const std::string& path) {
    int fd = platform::openRegularFile(path, O_RDONLY);
    if (fd < 0) {
        reportFailure(errno);
        return std::nullopt;
    }
    std::string head;
    bool read = platform::readAt(fd, head, kLengthRecordArea, 0);
    // errno is kept before close, which may overwrite it.
    int error = errno;
    ::close(fd);
    if (!read) {
        reportFailure(error);
        return std::nullopt;
    }
    return head;
}

std::string printedNumber(std::uint64_t n) {
    return " " + std::to_string(n) + " ";
}

// `stored` is 0 when the manual holds no recorded length, and the warning then shows 0 as the
// original length.
void drawWarning(const std::string& baseName, std::uint64_t stored, std::uint64_t current) {
    setColours(0, 7);
    clearScreen();
    showCursor(false);
    writeAt(5, 30, "┌───────────────────╖"_cp);
    writeAt(6, 30, "│  V O R S I C H T  ║"_cp);
    writeAt(7, 30, "╘═══════════════════╝"_cp);
    writeAt(10, 15, "Die Länge der Datei  "_cp + baseName);
    writeAt(11, 15, "hat sich verändert."_cp);
    writeAt(13, 15, "Original Länge der Datei: "_cp + printedNumber(stored) + " Bytes");
    writeAt(14, 15, "Aktuelle Länge der Datei: "_cp + printedNumber(current) + " Bytes");
    writeAt(16, 15, "Überprüfen Sie den Datenträger auf Virenbefall !"_cp);
    writeAt(19, 10, std::string(60, '\xcd'));
    writeAt(20, 15, "Möchten Sie die aktuelle Länge der Datei speichern ?"_cp);
    writeAt(22, 20, "Drücken Sie           für 'Ja' oder 'Nein'"_cp);
    // Fills the gap left in the line above: its first two words end at column 30 and the next
    // begins at 42, so columns 32 to 40 keep a blank on either side.
    writeAt(22, 32, "  J / N  ", 7, 0);
}

// Waits for J, N, j or n and returns it in upper case.
char waitYesNo() {
    for (;;) {
        std::string key = waitKeyboardOnly();
        if (key.size() == 1 && std::string("JNjn").find(key[0]) != std::string::npos)
            return keys::upperCp437(key[0]);
    }
}

bool confirmStoring(const std::string& baseName, std::uint64_t stored, std::uint64_t current) {
    drawWarning(baseName, stored, current);
    for (int i = 0; i < 3; ++i) beep();
    if (waitYesNo() != 'J') return false;
    // One column longer than the first question, 53 against 52, so it covers the old text
    // completely. The colours are named because the last write of drawWarning used 7 on 0.
    writeAt(20, 15, " Möchten Sie die aktuelle Länge wirklich speichern ? "_cp, 0, 7);
    return waitYesNo() == 'J';
}

// A record that cannot take the number without changing the file's length
// is left alone rather than shifting the password record behind it.
void reportNotStored(const std::string& manualName) {
    writeAt(23, 15, "Die Länge kann in "_cp + manualName + " nicht gespeichert werden."_cp, 0, 7);
    writeAt(24, 15, "-- Taste drücken --"_cp);
    beep();
    waitKeyboardOnly();
}

// Replaces just the bytes of the number field, with text made for exactly that field's width. With
// no record, or a number that yields no text for the field, nothing is written and the user is
// told.
void storeLength(const std::string& path, const std::string& manualName,
                 const std::optional<LengthRecord>& record, std::uint64_t length) {
    auto field = record ? lengthFieldText(length, record->fieldWidth) : std::nullopt;
    if (!field) {
        reportNotStored(manualName);
        return;
    }
    int fd = platform::openRegularFile(path, O_WRONLY);
    if (fd < 0) {
        reportFailure(errno);
        return;
    }
    ssize_t put =
        ::pwrite(fd, field->data(), field->size(), static_cast<off_t>(record->fieldOffset));
    // A write that stops short sets no errno, so it is counted as EIO. The error is taken before
    // close, whose own failure counts only if the write succeeded.
    int error = put < 0 ? errno : put != static_cast<ssize_t>(field->size()) ? EIO : 0;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) reportFailure(error);
}

}  // namespace

void checkProgramFiles(const std::string& baseName, const ProgramFiles& files) {
    const std::string directory = files.unreachableDirectory.empty()
                                      ? platform::currentDirectoryText()
                                      : platform::programFileName(files.unreachableDirectory);
    // On Linux the program file has no extension; the messages name it so.
    std::error_code ec;
    const std::string& program = files.program;
    if (!std::filesystem::is_regular_file(program, ec)) endForMissingFile(baseName, directory);
    std::string manualName = baseName + ".DOC";
    // When the working directory could not be entered, a search would look in some other
    // directory, so the manual counts as missing without one.
    std::string manual =
        files.unreachableDirectory.empty() ? findReadableFile(lowerName(manualName)) : "";
    if (manual.empty()) endForMissingFile(manualName, directory);

    auto current = programLength(program);
    // The manual is read only once the program's length is known; after either failure the check
    // ends quietly and the program starts.
    auto head = current ? readHead(manual) : std::nullopt;
    if (!head) return;
    auto record = findLengthRecord(*head);
    // The record and the length inside it can each be absent. Both cases lead to the warning,
    // because only a recorded and equal length returns early.
    bool recorded = record && record->length;
    std::uint64_t stored = recorded ? *record->length : 0;
    if (recorded && stored == *current) return;
    if (confirmStoring(baseName, stored, *current))
        storeLength(manual, manualName, record, *current);
}

}  // namespace kal
