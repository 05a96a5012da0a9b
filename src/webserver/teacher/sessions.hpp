#pragma once
// The teachers signed in to the teacher's page: a random session id in a
// cookie, its form token, the password form it signed in with, and the wrong
// passwords of each address.
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace kal::web {

class TeacherSessions {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr auto kIdle = std::chrono::minutes(30);
    static constexpr int kWrongPasswords = 5;  // per address within kWrongWindow
    static constexpr auto kWrongWindow = std::chrono::minutes(1);
    static constexpr std::size_t kMaxSessions = 200;

    explicit TeacherSessions(Clock now = [] { return std::chrono::steady_clock::now(); });

    struct Session {
        std::string klass;       // the class prefix it signed in to
        std::string token;       // of its forms
        std::string storedForm;  // line 2 of kalviren.doc at the sign-in
        std::string notice;      // said once on the next page
        std::chrono::steady_clock::time_point lastUse;
    };
    enum class Lookup { Found, Unknown, Expired };

    // The session of `id` for the class `klass`, its last use now; an idle
    // one ends here.
    Lookup find(const std::string& id, const std::string& klass, Session& out);
    // A new session; its id.
    std::string open(const std::string& klass, const std::string& storedForm);
    void close(const std::string& id);
    // A notice for the next page of the session; the current one, taken.
    void setNotice(const std::string& id, const std::string& text);
    std::string takeNotice(const std::string& id);

    // A password try of `peer`: how long it has to wait first, or nullopt
    // when it may try now; the try then counts as wrong until rightPassword.
    std::optional<std::chrono::seconds> beginPasswordTry(const std::string& peer);
    void rightPassword(const std::string& peer);
    // How long `peer` has to wait before its next try, without counting one.
    std::optional<std::chrono::seconds> waitFor(const std::string& peer);

    // A random id for a visitor's cookie before the sign-in, and the token
    // of the sign-in form that goes with it (no state is kept for it).
    static std::string randomId();
    std::string signInToken(const std::string& visitorId, const std::string& klass) const;

  private:
    void dropIdle(std::chrono::steady_clock::time_point now);
    Clock now_;
    std::string key_;  // for the sign-in tokens
    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;
    std::unordered_map<std::string, std::deque<std::chrono::steady_clock::time_point>> wrong_;
};

// Compares two tokens in constant time.
bool sameToken(const std::string& a, const std::string& b);

}  // namespace kal::web
