#include "results/password.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>

#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/keys.hpp"
#include "results/sha256.hpp"
#include "screen/failure.hpp"
#include "screen/fields.hpp"
#include "screen/frames.hpp"
#include "screen/globals.hpp"
#include "screen/input.hpp"
#include "screen/mouse.hpp"
#include "screen/video.hpp"

namespace kal {

using namespace kal::literals;

namespace {

const std::string kManualName = "kalviren.doc";
const std::string kAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kSaltLength = 3;
constexpr std::size_t kHashLength = kPasswordLength - kSaltLength;
// Enough to make every guess cost some milliseconds.
constexpr int kIterations = 20000;
// A change rewrites only this block, which holds the password record.
constexpr std::size_t kRecordBlock = 64;
// Line 2 lies far inside this; a foreign file is not read whole.
constexpr std::size_t kHeadLimit = 65536;

// The hash of a padded password as alphabet characters, 6 bits each.
std::string hashText(const std::string& padded, std::string_view salt) {
    std::string key = pbkdf2Sha256(padded, salt, kIterations, (kHashLength * 6 + 7) / 8);
    std::string out;
    unsigned bits = 0, count = 0;
    for (char byte : key) {
        bits = bits << 8 | static_cast<unsigned char>(byte);
        count += 8;
        while (count >= 6 && out.size() < kHashLength) {
            count -= 6;
            out.push_back(kAlphabet[(bits >> count) & 63]);
        }
    }
    return out;
}

std::string randomSalt() {
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string salt;
    while (salt.size() < kSaltLength) salt.push_back(kAlphabet[pick(random)]);
    return salt;
}

bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

void reportErrno() {
    handleFailure(errorNumberForErrno(errno));
    ioErrorFlag = 0;
}

// The bytes of the file from offset 0, at most `limit`; false after a failure.
bool readHead(int fd, std::size_t limit, std::string& head) {
    head.assign(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        ssize_t n = pread(fd, head.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return true;
}

std::string lineTwo(std::string_view head) {
    head = head.substr(0, head.find('\x1a'));
    auto firstEnd = head.find('\n');
    if (firstEnd == std::string_view::npos) return "";
    auto line = head.substr(firstEnd + 1);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

// Replaces every copy of the old stored form in the first 64 bytes.
void storeNewForm(const std::string& oldForm, const std::string& newForm) {
    int fd = platform::openRegularFile(platform::pathForFile(kManualName), O_RDWR);
    if (fd < 0) return reportErrno();
    std::string block;
    if (!readHead(fd, kRecordBlock, block)) {
        reportErrno();
        close(fd);
        return;
    }
    std::string changed = block;
    for (auto at = changed.find(oldForm); at != std::string::npos;
         at = changed.find(oldForm, at + newForm.size()))
        changed.replace(at, oldForm.size(), newForm);
    bool failed = changed != block && pwrite(fd, changed.data(), changed.size(), 0) !=
                                          static_cast<ssize_t>(changed.size());
    if (close(fd) != 0) failed = true;
    if (failed) reportErrno();
}

bool isAllowedKey(const std::string& key, const std::string& allowed) {
    return key.size() == 1 && allowed.find(key[0]) != std::string::npos;
}

void drawMasked(std::size_t length, int maxLength, int col, int row) {
    mouseHide();
    std::string shown(length, '*');
    if (static_cast<int>(shown.size()) < maxLength) shown.append(maxLength - shown.size(), ' ');
    writeAt(row, col, shown, palBlue, palGrey);
    moveCursor(row, col + static_cast<int>(length));
    showCursor(true);
}

}  // namespace

bool manualFilePresent() {
    if (!platform::findFile(kManualName).empty()) return true;
    showNotice("  Die Datei KALVIREN.DOC fehlt ...  ---  Taste drücken  ---  "_cp, palWhite,
               palRed);
    return false;
}

std::string readStoredPassword() {
    int fd = platform::openRegularFile(platform::pathForFile(kManualName), O_RDONLY);
    if (fd < 0) {
        reportErrno();
        return "";
    }
    std::string head;
    bool ok = readHead(fd, kHeadLimit, head);
    int error = errno;
    close(fd);
    if (!ok) {
        errno = error;
        reportErrno();
        return "";
    }
    return lineTwo(head);
}

std::string padPassword(const std::string& entry) {
    std::string padded = entry;
    while (!padded.empty() && padded.size() < static_cast<std::size_t>(kPasswordLength))
        padded += padded;
    return padded.substr(0, kPasswordLength);
}

std::string encodePassword(const std::string& padded) {
    std::string salt = randomSalt();
    return salt + hashText(padded, salt);
}

bool isStoredPasswordForm(const std::string& text) {
    return text.size() == static_cast<std::size_t>(kPasswordLength) &&
           text.find_first_not_of(kAlphabet) == std::string::npos;
}

bool passwordMatches(const std::string& padded, const std::string& stored) {
    if (!isStoredPasswordForm(stored)) return false;
    std::string_view salt(stored.data(), kSaltLength);
    return sameText(hashText(padded, salt), stored.substr(kSaltLength));
}

std::string askValidPassword(const std::string& stored, const std::string& allowed, int row,
                             int col) {
    mouseHide();
    writeAt(row, col, "Geben Sie das gültige Paßwort ein"_cp, palMagenta, palGrey);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::string entry;
        if (row == 24) {
            clickContext = "stat.esc";
            entry = maskedEntry(allowed, kPasswordLength, col + 35, row, "");
        } else {
            clickContext = "pasw.esc";
            entry = editField("", row, col + 35, kPasswordLength, allowed);
        }
        if (entry == "Esc") return "Esc";
        std::string padded = padPassword(entry);
        if (passwordMatches(padded, stored)) return padded;
        beep();
    }
    return "Esc";
}

std::string maskedEntry(const std::string& allowed, int maxLength, int col, int row,
                        std::string text) {
    for (;;) {
        drawMasked(text.size(), maxLength, col, row);
        std::string key = waitKey();
        markActivity();
        if (key == keys::kF1) showManual(screenWidth);
        if (key == keys::kDel) text.clear();
        if (key == keys::kEsc) return "Esc";
        if (key == keys::kBackspace && !text.empty()) text.pop_back();
        if (isAllowedKey(key, allowed) && static_cast<int>(text.size()) < maxLength) text += key;
        if (key == keys::kEnter && !text.empty()) return text;
    }
}

void changePassword(const std::string& allowed) {
    if (!manualFilePresent()) return;
    mouseHide();
    setColours(palBlue, palGrey);
    for (int row : {15, 17, 19, 21}) writeAt(row, 20, std::string(40, ' '));
    writeAt(24, 18, std::string(46, ' '));
    writeAt(24, 34, " Esc ", palGrey, palMagenta);
    writeAt(24, 40, "- Abbruch", palBlue, palGrey);
    std::string stored = readStoredPassword();
    if (stored.empty()) return;
    if (askValidPassword(stored, allowed, 16, 15) == "Esc") return;
    mouseHide();
    writeAt(19, 15, "Geben Sie das neue Passwort ein", palMagenta, palGrey);
    std::string entry = editField("", 19, 48, kPasswordLength, allowed);
    if (entry == "Esc") return;
    storeNewForm(stored, encodePassword(padPassword(entry)));
}

}  // namespace kal
