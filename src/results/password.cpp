/*
 * Checks and changes a password that is kept as a 12-character salted hash in the second line of
 * the manual file. An entry is padded to 12 characters, hashed with the salt taken from the stored
 * form and compared with the rest of that form; the first character decides between Argon2id and
 * the older PBKDF2. changePassword runs the whole path: read the stored form, ask for the old
 * password, take a new one and overwrite the old form in place. File errors go to the failure
 * handler.
 */
#include "results/password.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string_view>

#include "manual/manual_file.hpp"
#include "manual/viewer.hpp"
#include "platform/cp437.hpp"
#include "platform/devices/files.hpp"
#include "platform/keys.hpp"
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
// Exactly 64 characters, so 6 bits pick one. '$' is not among them, which lets the first character
// of a stored form tell the two kinds apart.
const std::string kAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The current stored form: the mark, 3 salt characters, 8 hash characters.
constexpr char kArgonMark = '$';
constexpr std::size_t kSaltLength = 3;
constexpr std::size_t kArgonHashLength = kPasswordLength - 1 - kSaltLength;
// Argon2id at about 0.1 s on a current machine, 0.1-0.3 s on a school PC.
constexpr unsigned long long kOpsLimit = 3;
constexpr std::size_t kMemLimit = 64u << 20;
// The stored form of earlier versions: 3 salt characters, 9 characters of
// PBKDF2-HMAC-SHA-256 at 20000 rounds. It verifies until the next change.
constexpr std::size_t kOldHashLength = kPasswordLength - kSaltLength;
constexpr int kOldIterations = 20000;
// A change rewrites only this block, which holds the password record.
constexpr std::size_t kRecordBlock = 64;
// Line 2 lies far inside this; a foreign file is not read whole.
constexpr std::size_t kHeadLimit = 65536;
constexpr std::size_t kMinimumLength = 6;

// The cost is not written into the stored form, so an Argon2id form verifies under the setting it
// was made with.
bool lowTestCost = false;

void initSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium cannot start");
}

// Bytes as alphabet characters, 6 bits each, `count` of them.
std::string alphabetText(const unsigned char* bytes, std::size_t length, std::size_t count) {
    std::string out;
    // held counts the bits not yet used, at most 12, so older ones may run off the top of bits.
    // The bytes 41h 42h give 010000 = 16, 'E', then 010100 = 20, 'I'; the 4 bits left over wait
    // for the next byte.
    unsigned bits = 0, held = 0;
    for (std::size_t i = 0; i < length && out.size() < count; ++i) {
        bits = bits << 8 | bytes[i];
        held += 8;
        while (held >= 6 && out.size() < count) {
            held -= 6;
            out.push_back(kAlphabet[(bits >> held) & 63]);
        }
    }
    return out;
}

std::string argonHash(const std::string& padded, std::string_view salt) {
    initSodium();
    // crypto_pwhash takes a salt of a fixed length, longer than the 3 stored characters. Hashing
    // them to that length gives the same salt again at each check.
    unsigned char stretched[crypto_pwhash_SALTBYTES];
    crypto_generichash(stretched, sizeof stretched,
                       reinterpret_cast<const unsigned char*>(salt.data()), salt.size(), nullptr,
                       0);
    unsigned char key[crypto_pwhash_BYTES_MIN];
    unsigned long long ops = lowTestCost ? crypto_pwhash_OPSLIMIT_MIN : kOpsLimit;
    std::size_t mem = lowTestCost ? crypto_pwhash_MEMLIMIT_MIN : kMemLimit;
    if (crypto_pwhash(key, sizeof key, padded.data(), padded.size(), stretched, ops, mem,
                      crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::bad_alloc();
    return alphabetText(key, sizeof key, kArgonHashLength);
}

// PBKDF2 over libsodium's HMAC-SHA-256, for stored forms of earlier versions.
std::string oldHash(const std::string& padded, std::string_view salt) {
    initSodium();
    using Hmac = crypto_auth_hmacsha256_state;
    // The HMAC state after the key is kept and copied for each round, so the key is worked in once
    // and not 20000 times.
    Hmac keyed;
    crypto_auth_hmacsha256_init(&keyed, reinterpret_cast<const unsigned char*>(padded.data()),
                                padded.size());
    unsigned char u[crypto_auth_hmacsha256_BYTES], sum[crypto_auth_hmacsha256_BYTES];
    Hmac h = keyed;
    crypto_auth_hmacsha256_update(&h, reinterpret_cast<const unsigned char*>(salt.data()),
                                  salt.size());
    // The block number 1, high byte first, as PBKDF2 appends it to the salt. One block of 32 bytes
    // is enough: 9 characters use 54 bits.
    const unsigned char block[4] = {0, 0, 0, 1};
    crypto_auth_hmacsha256_update(&h, block, sizeof block);
    crypto_auth_hmacsha256_final(&h, u);
    std::copy(std::begin(u), std::end(u), std::begin(sum));
    // Starts at 1 because the first round is done above; each round hashes the last result, and
    // the XOR of all 20000 is the key.
    for (int i = 1; i < kOldIterations; ++i) {
        h = keyed;
        crypto_auth_hmacsha256_update(&h, u, sizeof u);
        crypto_auth_hmacsha256_final(&h, u);
        for (std::size_t b = 0; b < sizeof sum; ++b) sum[b] ^= u[b];
    }
    return alphabetText(sum, sizeof sum, kOldHashLength);
}

std::string randomSalt() {
    initSodium();
    std::string salt;
    while (salt.size() < kSaltLength)
        salt.push_back(
            kAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kAlphabet.size()))]);
    return salt;
}

bool isAlphabetText(std::string_view text) {
    return text.find_first_not_of(kAlphabet) == std::string_view::npos;
}

// Looks at every byte and gathers the differences, so the time taken does not show where two texts
// of the same length first differ.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Reads errno, so it must come before any other call that may change it.
void reportErrno() {
    handleFailure(errorNumberForErrno(errno));
    screenState().ioErrorFlag = 0;
}

// Replaces every copy of the old stored form in the first 64 bytes. When the
// block does not hold it (a long line 1 pushed line 2 out), nothing changes,
// and the failure notice says so.
void storeNewForm(const std::string& oldForm, const std::string& newForm) {
    int fd = platform::openRegularFile(platform::pathForFile(kManualName), O_RDWR);
    if (fd < 0) return reportErrno();
    std::string block;
    if (!platform::readAt(fd, block, kRecordBlock, 0)) {
        reportErrno();
        close(fd);
        return;
    }
    std::string changed = block;
    // Both forms are 12 bytes, so the text behind them stays in its place. The search goes on
    // behind the new form, and oldForm must not be empty, or it would be found at every position.
    for (auto at = changed.find(oldForm); at != std::string::npos;
         at = changed.find(oldForm, at + newForm.size()))
        changed.replace(at, oldForm.size(), newForm);
    if (changed == block) {
        close(fd);
        handleFailure(err::kDeviceIo);
        screenState().ioErrorFlag = 0;
        return;
    }
    bool failed =
        pwrite(fd, changed.data(), changed.size(), 0) != static_cast<ssize_t>(changed.size());
    if (close(fd) != 0) failed = true;
    if (failed) reportErrno();
}

// Once per start, after the right password: the password protects nothing
// while others can change or replace the manual file.
bool unprotectedNoticeShown = false;

void warnWhenManualIsUnprotected() {
    if (unprotectedNoticeShown) return;
    // Set before the check, so the file is looked at once whatever the answer.
    unprotectedNoticeShown = true;
    if (!platform::changeableByOthers(platform::pathForFile(kManualName))) return;
    showNotice(" Paßwort unsicher: andere können KALVIREN.DOC ändern  -- Taste drücken -- "_cp,
               palette().palWhite, palette().palRed);
}

bool isAllowedKey(const std::string& key, const std::string& allowed) {
    return key.size() == 1 && allowed.find(key[0]) != std::string::npos;
}

void drawMasked(std::size_t length, int maxLength, int col, int row) {
    mouseHide();
    std::string shown(length, '*');
    // The blanks wipe out stars left over from a longer entry.
    if (static_cast<int>(shown.size()) < maxLength) shown.append(maxLength - shown.size(), ' ');
    writeAt(row, col, shown, palette().palBlue, palette().palGrey);
    moveCursor(row, col + static_cast<int>(length));
    showCursor(true);
}

}  // namespace

std::string readStoredPassword() {
    int fd = platform::openRegularFile(platform::pathForFile(kManualName), O_RDONLY);
    if (fd < 0) {
        reportErrno();
        return "";
    }
    std::string head;
    bool ok = platform::readAt(fd, head, kHeadLimit, 0);
    // close may overwrite errno, and reportErrno needs the one from the read.
    int error = errno;
    close(fd);
    if (!ok) {
        errno = error;
        reportErrno();
        return "";
    }
    return passwordLineOf(head);
}

std::string passwordLineOf(std::string_view head) {
    head = head.substr(0, head.find('\x1a'));
    auto firstEnd = head.find('\n');
    // Without an LF there is no second line. Three lines A, B and C give "B"; a 1Ah before the
    // first LF gives "".
    if (firstEnd == std::string_view::npos) return "";
    auto line = head.substr(firstEnd + 1);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return std::string(line);
}

std::string padPassword(const std::string& entry) {
    // Doubling "abcde" gives 10, then 20 characters, cut to "abcdeabcdeab". An empty entry would
    // never grow, so the loop leaves it alone and the result is empty.
    std::string padded = entry;
    while (!padded.empty() && padded.size() < static_cast<std::size_t>(kPasswordLength))
        padded += padded;
    return padded.substr(0, kPasswordLength);
}

std::string encodePassword(const std::string& padded) {
    std::string salt = randomSalt();
    return kArgonMark + salt + argonHash(padded, salt);
}

bool isStoredPasswordForm(const std::string& text) {
    if (text.size() != static_cast<std::size_t>(kPasswordLength)) return false;
    return text[0] == kArgonMark ? isAlphabetText(std::string_view(text).substr(1))
                                 : isAlphabetText(text);
}

bool passwordMatches(const std::string& padded, const std::string& stored) {
    // The shape check comes first: it guarantees the 12 characters that the offsets below rely on
    // and spares the costly hash for a line that is no stored form.
    if (!isStoredPasswordForm(stored)) return false;
    if (stored[0] == kArgonMark) {
        std::string_view salt(stored.data() + 1, kSaltLength);
        return sameText(argonHash(padded, salt), stored.substr(1 + kSaltLength));
    }
    std::string_view salt(stored.data(), kSaltLength);
    return sameText(oldHash(padded, salt), stored.substr(kSaltLength));
}

void resetPasswordNotice() {
    unprotectedNoticeShown = false;
}

void usePasswordTestCost(bool low) {
    lowTestCost = low;
}

std::string askValidPassword(const std::string& stored, const std::string& allowed, int row,
                             int col) {
    mouseHide();
    // The prompt is 33 characters wide, so an entry at col + 35 follows after two blanks: with col
    // 15 it starts at 50.
    writeAt(row, col, "Geben Sie das gültige Paßwort ein"_cp, palette().palMagenta,
            palette().palGrey);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::string entry;
        if (row == 24) {
            inputContext().clickContext = "stat.esc";
            entry = maskedEntry(allowed, kPasswordLength, col + 35, row, "");
        } else {
            inputContext().clickContext = "pasw.esc";
            entry = editField("", row, col + 35, kPasswordLength, allowed);
        }
        if (entry == "Esc") return "Esc";
        std::string padded = padPassword(entry);
        if (passwordMatches(padded, stored)) {
            warnWhenManualIsUnprotected();
            return padded;
        }
        beep();
    }
    // Three wrong entries end like a cancel, so callers have one answer to test.
    return "Esc";
}

// Handles one key per turn and redraws first, which also restores the field after F1 has shown the
// manual. Characters beyond maxLength or outside allowed are ignored, and Enter counts once there
// is text, so the result is never empty.
std::string maskedEntry(const std::string& allowed, int maxLength, int col, int row,
                        std::string text) {
    for (;;) {
        drawMasked(text.size(), maxLength, col, row);
        std::string key = waitKey();
        markActivity();
        if (key == keys::kF1) showManual(screenState().screenWidth);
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
    setColours(palette().palBlue, palette().palGrey);
    for (int row : {15, 17, 19, 21}) writeAt(row, 20, std::string(40, ' '));
    writeAt(24, 18, std::string(46, ' '));
    writeAt(24, 34, " Esc ", palette().palGrey, palette().palMagenta);
    writeAt(24, 40, "- Abbruch", palette().palBlue, palette().palGrey);
    std::string stored = readStoredPassword();
    if (stored.empty()) return;
    if (askValidPassword(stored, allowed, 16, 15) == "Esc") return;
    for (;;) {
        mouseHide();
        writeAt(19, 15, "Geben Sie das neue Passwort ein", palette().palMagenta, palette().palGrey);
        std::string entry = editField("", 19, 48, kPasswordLength, allowed);
        if (entry == "Esc") return;
        // The typed length is tested, since padding would bring even one character up to 12.
        if (entry.size() >= kMinimumLength) {
            storeNewForm(stored, encodePassword(padPassword(entry)));
            return;
        }
        showNotice("  Das neue Paßwort braucht mindestens 6 Zeichen  -- Taste drücken --  "_cp,
                   palette().palWhite, palette().palRed);
    }
}

}  // namespace kal
