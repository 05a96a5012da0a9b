/*
 * Keeps the teachers' sign-ins in memory and slows down password guessing. A visitor gets a
 * sign-in token first, each password try is counted per peer, and after a right password open()
 * creates the session that find() looks up on later requests. One mutex guards both the sessions
 * and the lists of tries. Nothing is written to disk, so a restart ends all sessions.
 */
#include "webserver/teacher/sessions.hpp"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kal::web {

namespace {

constexpr std::size_t kIdBytes = 32;
// Addresses remembered for their wrong passwords; past it the quiet ones go.
constexpr std::size_t kMaxPeers = 10000;

std::string hex(const unsigned char* bytes, std::size_t size) {
    // sodium_bin2hex() also writes a closing NUL, so the buffer needs one character more, which is
    // dropped afterwards.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

}  // namespace

TeacherSessions::TeacherSessions(Clock now) : now_(std::move(now)) {
    // sodium_init() returns 1 when the library is already set up, so only a negative result is a
    // failure. It must come before the key is drawn.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    key_.resize(crypto_auth_KEYBYTES);
    crypto_auth_keygen(reinterpret_cast<unsigned char*>(key_.data()));
}

std::string TeacherSessions::randomId() {
    unsigned char bytes[kIdBytes];
    randombytes_buf(bytes, sizeof bytes);
    return hex(bytes, sizeof bytes);
}

// The token is computed from the visitor and the class instead of being stored, so checking it
// means computing it again. The key is new for each object, so tokens from before a restart no
// longer match.
std::string TeacherSessions::signInToken(const std::string& visitorId,
                                         const std::string& klass) const {
    std::string message = "anmelden\n" + klass + "\n" + visitorId;
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                reinterpret_cast<const unsigned char*>(key_.data()));
    return hex(mac, sizeof mac);
}

// The caller must hold mutex_.
void TeacherSessions::dropIdle(std::chrono::steady_clock::time_point now) {
    std::erase_if(sessions_,
                  [&](const auto& entry) { return now - entry.second.lastUse >= kIdle; });
}

TeacherSessions::Lookup TeacherSessions::find(const std::string& id, const std::string& klass,
                                              Session& out) {
    auto now = now_();
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    // An id used under another class counts as unknown, and that session is neither renewed nor
    // ended.
    if (it == sessions_.end() || it->second.klass != klass) return Lookup::Unknown;
    // Expired is reported once; the entry is gone then, and the next call says Unknown.
    if (now - it->second.lastUse >= kIdle) {
        sessions_.erase(it);
        return Lookup::Expired;
    }
    it->second.lastUse = now;
    out = it->second;
    return Lookup::Found;
}

std::string TeacherSessions::open(const std::string& klass, const std::string& storedForm) {
    auto now = now_();
    std::string id = randomId();
    std::lock_guard lock(mutex_);
    dropIdle(now);
    // If the table is still full without the idle sessions, the one unused for longest makes way.
    if (sessions_.size() >= kMaxSessions) {
        auto oldest = std::min_element(sessions_.begin(), sessions_.end(), [](auto& a, auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        sessions_.erase(oldest);
    }
    sessions_[id] = Session{klass, randomId(), storedForm, "", now};
    return id;
}

void TeacherSessions::close(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(id);
}

void TeacherSessions::setNotice(const std::string& id, const std::string& text) {
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(id); it != sessions_.end()) it->second.notice = text;
}

std::string TeacherSessions::takeNotice(const std::string& id) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return "";
    // Reading and clearing under one lock means that a notice is shown only once.
    return std::exchange(it->second.notice, "");
}

// Counts the try before the password is checked, so parallel tries cannot pass the limit together;
// rightPassword() takes it back. A refused try is not recorded and does not lengthen the wait.
std::optional<std::chrono::seconds> TeacherSessions::beginPasswordTry(const std::string& peer) {
    auto now = now_();
    std::lock_guard lock(mutex_);
    if (wrong_.size() >= kMaxPeers && !wrong_.count(peer)) {
        std::erase_if(wrong_, [&](const auto& entry) {
            return entry.second.empty() || now - entry.second.back() >= kWrongWindow;
        });
        if (wrong_.size() >= kMaxPeers) wrong_.erase(wrong_.begin());
    }
    auto& times = wrong_[peer];
    while (!times.empty() && now - times.front() >= kWrongWindow) times.pop_front();
    if (times.size() >= static_cast<std::size_t>(kWrongPasswords))
        return std::chrono::ceil<std::chrono::seconds>(times.front() + kWrongWindow - now);
    times.push_back(now);
    return std::nullopt;
}

// Answers like beginPasswordTry() but records no try.
std::optional<std::chrono::seconds> TeacherSessions::waitFor(const std::string& peer) {
    auto now = now_();
    std::lock_guard lock(mutex_);
    auto it = wrong_.find(peer);
    if (it == wrong_.end()) return std::nullopt;
    auto& times = it->second;
    while (!times.empty() && now - times.front() >= kWrongWindow) times.pop_front();
    if (times.size() < static_cast<std::size_t>(kWrongPasswords)) return std::nullopt;
    return std::chrono::ceil<std::chrono::seconds>(times.front() + kWrongWindow - now);
}

void TeacherSessions::rightPassword(const std::string& peer) {
    std::lock_guard lock(mutex_);
    auto it = wrong_.find(peer);
    if (it == wrong_.end()) return;
    if (!it->second.empty()) it->second.pop_back();
    if (it->second.empty()) wrong_.erase(it);
}

bool sameToken(const std::string& a, const std::string& b) {
    // sodium_memcmp() needs equal lengths, and its time does not depend on where the texts differ.
    // Two empty tokens never match.
    return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kal::web
