// The real program in its web front end: the test is the page on the other
// end of the socket the program inherits, and reads the screen by applying
// every message to a screen model, as the page does.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "class_directory.hpp"
#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "platform/modules.hpp"
#include "platform/web/protocol.hpp"
#include "pty_session.hpp"

namespace kal::e2e {
namespace {

namespace web = platform::web;

constexpr double kQuietSeconds = 0.04;

double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class WebSession {
  public:
    // The program in a fresh class directory (its manual file copied in), or
    // `program` with its own folder's manual as the template.
    explicit WebSession(const std::string& program = programPath(),
                        const std::vector<std::string>& environment = {}) {
        namespace fs = std::filesystem;
        if (program == programPath())
            fs::copy_file(manualPath(), directory_.path() / "kalviren.doc");
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            throw std::runtime_error("socketpair failed");
        page_ = ends[0];
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "KALVIREN_WEB_FD=3",
                                        "XDG_DATA_HOME=" + (directory_.path() / "daten").string()};
        env.insert(env.end(), environment.begin(), environment.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = program;
        char* argv[] = {path.data(), nullptr};
        std::string dir = directory_.path().string();
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            dup2(ends[1], 3);  // without close-on-exec
            closefrom(4);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(path.c_str(), argv, envp.data());
            _exit(127);
        }
        close(ends[1]);
    }
    ~WebSession() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (page_ >= 0) close(page_);
    }
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    void send(const std::string& records) {
        ASSERT_EQ(::send(page_, records.data(), records.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(records.size()));
    }
    // Keys in the written form of the program's key names: UTF-8 text, or one key.
    void type(const std::string& utf8) {
        std::string cp437;
        ASSERT_TRUE(platform::utf8ToCp437(utf8, cp437));
        for (char c : cp437) send(web::keyRecord(std::string(1, c)));
    }
    void key(const std::string& dosKey) { send(web::keyRecord(dosKey)); }
    void closePage() {
        close(page_);
        page_ = -1;
    }

    // Waits up to `seconds` for a message, then takes all there are; true
    // when some came.
    bool pump(double seconds) {
        pollfd p{page_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
        bool got = false;
        char buffer[70000];
        for (;;) {
            ssize_t n = recv(page_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got = true;
            messages_.emplace_back(buffer, static_cast<std::size_t>(n));
            EXPECT_TRUE(web::applyProgramMessage(model_, messages_.back()));
        }
        return got;
    }
    // Until `holds` and the program has been quiet for a moment.
    bool waitFor(const std::function<bool()>& holds, double seconds = 10) {
        double deadline = now() + seconds;
        for (;;) {
            if (!pump(kQuietSeconds) && holds()) return true;
            if (now() > deadline) return holds();
        }
    }
    void settle() {
        while (pump(kQuietSeconds)) {
        }
    }

    // The characters of a row (UTF-8), columns from `column` on.
    std::string text(int row, int column = 1, int length = 0) const {
        std::string cp = model_.rowText(row).substr(static_cast<std::size_t>(column - 1));
        if (length > 0) cp = cp.substr(0, static_cast<std::size_t>(length));
        return platform::cp437ToUtf8(cp);
    }
    bool shows(const std::string& utf8) const {
        for (int row = 1; row <= 25; ++row)
            if (text(row).find(utf8) != std::string::npos) return true;
        return false;
    }
    std::string dump() const {
        std::string out;
        for (int row = 1; row <= 25; ++row) out += text(row) + "\n";
        return out;
    }

    // What a page attaching now would be sent.
    web::ScreenModel wholeScreen() {
        std::size_t from = messages_.size();
        send(web::wholeScreenRecord());
        waitFor([&] { return messages_.size() > from; });
        web::ScreenModel fresh;
        for (std::size_t i = from; i < messages_.size(); ++i)
            EXPECT_TRUE(web::applyProgramMessage(fresh, messages_[i]));
        return fresh;
    }

    // The exit status, or -1 when it has not ended within `seconds`.
    int waitExit(double seconds = 10) {
        double deadline = now() + seconds;
        while (now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            if (page_ >= 0)
                pump(0.02);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    const web::ScreenModel& model() const { return model_; }
    const std::vector<std::string>& messages() const { return messages_; }
    const std::filesystem::path& directory() const { return directory_.path(); }

  private:
    OtherDirectory directory_;
    int page_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    web::ScreenModel model_;
    std::vector<std::string> messages_;
};

bool menuShown(const WebSession& s) {
    return s.text(15, 28, 29) == "- P R O Z E N T R E C H N E N";
}

// A page attaching: the whole screen, then the main menu.
std::unique_ptr<WebSession> atMainMenu(const std::string& program = programPath(),
                                       const std::vector<std::string>& environment = {}) {
    auto s = std::make_unique<WebSession>(program, environment);
    s->send(web::wholeScreenRecord());
    EXPECT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->dump();
    return s;
}

// Menu entry 1 and a name: the level question.
void enterName(WebSession& s, const std::string& name) {
    s.type("1");
    ASSERT_TRUE(s.waitFor([&] { return s.text(15, 12, 28) == "Gib bitte deinen Namen ein :"; }))
        << s.dump();
    s.type(name);
    ASSERT_TRUE(s.waitFor([&] { return s.shows(name); })) << s.dump();
    s.key(keys::kEnter);
    ASSERT_TRUE(s.waitFor([&] { return s.shows("Mit welcher Schwierigkeitsstufe"); })) << s.dump();
}

void startExercise(WebSession& s) {
    enterName(s, "Tom");
    s.type("1");
    s.key(keys::kEnter);
    ASSERT_TRUE(s.waitFor([&] { return s.shows("Aufgabe Nr 1"); })) << s.dump();
    ASSERT_EQ(s.model().columns, 40);
}

TEST(WebFrontEnd, APageSeesTheMainMenuAndTypesANameWithUmlauts) {
    auto s = atMainMenu();
    EXPECT_EQ(s->model().columns, 80);
    EXPECT_EQ(s->model().graphics, 0);
    enterName(*s, "Jürgen");

    // One typed character: one short run that moves the cursor, 5 bytes.
    s->key(keys::kEsc);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->dump();
    s->type("1");
    ASSERT_TRUE(s->waitFor([&] { return s->shows("Gib bitte deinen Namen ein"); }));
    std::size_t before = s->messages().size();
    int cursor = s->model().cursor;
    s->type("ö");
    ASSERT_TRUE(s->waitFor([&] { return s->model().cursor == cursor + 1; })) << s->dump();
    ASSERT_EQ(s->messages().size(), before + 1);
    EXPECT_EQ(s->messages().back().size(), 5u);
    EXPECT_EQ(s->model().character(s->model().cursorRow(), s->model().cursorColumn() - 1), 0x94);

    s->key(keys::kEsc);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); }));
    s->key(keys::kAltX);
    EXPECT_EQ(s->waitExit(), 0);
}

TEST(WebFrontEnd, F1OpensTheManualAndEscReturnsAndAClickIsAKey) {
    auto s = atMainMenu();
    s->key(keys::kF1);
    ASSERT_TRUE(s->waitFor([&] { return s->text(1, 46, 12) == "Das HANDBUCH"; })) << s->dump();
    EXPECT_NE(s->text(2).find("H A N D B U C H"), std::string::npos) << s->dump();
    std::string firstPage = s->text(2);
    // Bild↓ on the key bar (row 25, columns 20-26), clicked: at 80 columns a
    // mouse cell is a text cell.
    s->send(web::mouseRecord(1, 21, 24) + web::mouseRecord(0, 21, 24));
    ASSERT_TRUE(s->waitFor([&] { return s->text(2) != firstPage; })) << s->dump();
    s->key(keys::kEsc);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->dump();
    // Alt+H stands in for F1.
    s->key(std::string("\0\x23", 2));
    ASSERT_TRUE(s->waitFor([&] { return s->text(1, 46, 12) == "Das HANDBUCH"; })) << s->dump();
}

// Many presents later a page that attaches gets the very screen the
// differences built, in 80 and in 40 columns.
TEST(WebFrontEnd, AWholeScreenEqualsTheScreenBuiltFromDifferences) {
    auto s = atMainMenu();
    s->key(keys::kF1);
    for (int i = 0; i < 5; ++i) s->key(keys::kPgDn);
    ASSERT_TRUE(s->waitFor([&] { return s->text(1, 46, 12) == "Das HANDBUCH"; })) << s->dump();
    auto whole = s->wholeScreen();
    EXPECT_TRUE(whole.sameScreen(s->model())) << s->dump();
    s->key(keys::kEsc);
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->dump();
    startExercise(*s);
    s->type("250/2");
    ASSERT_TRUE(s->waitFor([&] { return s->shows("250 / 2"); })) << s->dump();
    whole = s->wholeScreen();
    EXPECT_EQ(whole.columns, 40);
    EXPECT_TRUE(whole.sameScreen(s->model())) << s->dump();
}

// The page going away ends the program as a hang-up of its terminal: the run
// in progress is not stored.
TEST(WebFrontEnd, ClosingThePageEndsTheProgramWithoutARecord) {
    auto s = atMainMenu();
    startExercise(*s);
    s->closePage();
    EXPECT_EQ(s->waitExit(), 128 + SIGHUP);
    EXPECT_TRUE(resultFiles(s->directory()).empty());
}

// The idle tick comes every 20 seconds and writes the clock into row 1, and
// the cursor is back on the calculation line afterwards. The program's local
// time is set (by its time zone) to 48 seconds past a minute at the start, so
// that its first tick shows the next minute.
TEST(WebFrontEnd, TheIdleTickShowsTheClock) {
    auto utc = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    int ahead = static_cast<int>((48 - utc % 60 + 60) % 60);
    char zone[32];
    std::snprintf(zone, sizeof zone, "TZ=KAL-0:00:%02d", ahead);
    auto s = atMainMenu(programPath(), {zone});
    startExercise(*s);
    s->type("25");
    ASSERT_TRUE(s->waitFor([&] { return s->shows("25"); }));
    int cursor = s->model().cursor;
    ASSERT_TRUE(s->model().cursorVisible);
    const std::regex clock(".*[0-9][0-9]\\.[0-9][0-9]\\.[0-9][0-9] [0-9][0-9]:([0-9][0-9]).*");
    std::smatch shown;
    std::string header = s->text(1);
    ASSERT_TRUE(std::regex_match(header, shown, clock)) << header;
    std::string minute = shown[1];
    EXPECT_TRUE(s->waitFor(
        [&] {
            std::string now = s->text(1);
            std::smatch m;
            return std::regex_match(now, m, clock) && m[1] != minute;
        },
        25))
        << header << "\n"
        << s->dump();
    EXPECT_EQ(s->model().cursor, cursor);
    EXPECT_TRUE(s->model().cursorVisible);
}

const std::string kF4("\0\x3e", 2);

// From the main menu: a worksheet of one task, F4, past the printer's ready notice.
void printWorksheet(WebSession& s) {
    s.type("3lehrer");
    s.key(keys::kEnter);
    s.type("1");
    s.key(kF4);
    ASSERT_TRUE(s.waitFor([&] { return s.shows("Wenn der Drucker bereit ist"); })) << s.dump();
    s.type(" ");
    ASSERT_TRUE(s.waitFor([&] { return s.shows("Pause zum Papier wechseln"); })) << s.dump();
    s.type(" ");
}

// A worksheet printout is announced to the page as a message of its own,
// naming the PDF in the class directory.
TEST(WebFrontEnd, APrintoutIsAnnouncedToThePage) {
    auto s = atMainMenu();
    printWorksheet(*s);
    ASSERT_TRUE(s->waitFor([&] { return !s->model().printouts.empty(); })) << s->dump();
    const std::string& name = s->model().printouts[0];
    EXPECT_TRUE(std::filesystem::exists(s->directory() / name)) << name;
    std::string announced;
    for (const auto& m : s->messages())
        if (m[0] == web::kTagPrintout) announced = m;
    EXPECT_EQ(announced, std::string("\x06") + static_cast<char>(name.size()) + name);
    ASSERT_TRUE(s->waitFor([&] { return s->shows("Ausdruck in " + name); })) << s->dump();
}

TEST(WebFrontEnd, AStartWithoutTheServersSocketSaysSoAndEnds) {
    PlainRun run = runWithoutTerminal(programPath(), {"KALVIREN_WEB_FD=0", "TERM=xterm-256color"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        run.standardError,
        "KALVIREN braucht für den Browser die Verbindung zu kalviren-web (KALVIREN_WEB_FD=0 "
        "ist kein AF_UNIX-Socket der Art SOCK_SEQPACKET): bitte über kalviren-web starten.\n");
}

// Without the PDF module beside the program (nor installed), the notice of a
// worksheet printout names it, in the browser and in the terminal.
class WithoutThePdfModule : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& folder : platform::moduleFolders())
            if (std::filesystem::exists(std::filesystem::path(folder) / platform::kPdfModule))
                GTEST_SKIP() << "a PDF module is installed on this machine";
        std::filesystem::copy_file(programPath(), folder_.path() / "kalviren");
        std::filesystem::copy_file(manualPath(), folder_.path() / "kalviren.doc");
    }
    std::string program() const { return (folder_.path() / "kalviren").string(); }
    OtherDirectory folder_;
};

const std::string kModuleNotice = "Kein Ausdruck: das PDF-Modul kalviren-pdf.so fehlt";

TEST_F(WithoutThePdfModule, TheNoticeNamesItInTheBrowser) {
    auto s = atMainMenu(program());
    printWorksheet(*s);
    ASSERT_TRUE(s->waitFor([&] { return s->shows(kModuleNotice); })) << s->dump();
    EXPECT_TRUE(s->model().printouts.empty());
    s->type(" ");
    ASSERT_TRUE(s->waitFor([&] { return menuShown(*s); })) << s->dump();
}

TEST_F(WithoutThePdfModule, TheNoticeNamesItInTheTerminal) {
    auto t = PtySession::start(program());
    auto shows = [&](const std::string& text) {
        for (int row = 1; row <= 25; ++row)
            if (t->rowText(row).find(text) != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(t->waitForText(15, 28, "- P R O Z E N T R E C H N E N")) << t->screenDump();
    t->type("3lehrer");
    t->key(VTERM_KEY_ENTER);
    t->type("1");
    t->key(static_cast<VTermKey>(VTERM_KEY_FUNCTION(4)));
    ASSERT_TRUE(t->waitFor([&] { return shows("Wenn der Drucker bereit ist"); }))
        << t->screenDump();
    t->type(" ");
    ASSERT_TRUE(t->waitFor([&] { return shows("Pause zum Papier wechseln"); })) << t->screenDump();
    t->type(" ");
    ASSERT_TRUE(t->waitFor([&] { return shows(kModuleNotice); })) << t->screenDump();
}

}  // namespace
}  // namespace kal::e2e
