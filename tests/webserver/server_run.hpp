#pragma once
// The real kalviren-web in a child process on 127.0.0.1:0 with the stand-in
// program behind it, and Beast clients that talk to it as a page would.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kal::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using namespace std::chrono_literals;

// Waits until `done` holds, looking every 20 ms, at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// "" when it cannot be read: a process may end while its /proc file is read
// (ESRCH), which a stream would throw for.
inline std::string fileText(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "";
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    close(fd);
    return got < 0 ? "" : text;
}

// The processes whose parent is `parent`.
inline std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string stat = fileText("/proc/" + name + "/stat");
        auto close = stat.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent &&
            state != 'Z')
            children.push_back(std::stoi(name));
    }
    return children;
}

inline bool processGone(pid_t pid) {
    std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || stat[close + 2] == 'Z';
}

// A class directory with its manual file, removed afterwards.
class ClassDirectory {
  public:
    ClassDirectory() {
        std::string pattern = "/tmp/kalviren-web-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
        std::ofstream(path_ / "kalviren.doc") << "Handbuch\n";
    }
    ~ClassDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

class ServerProcess {
  public:
    // Extra arguments after --listen 127.0.0.1:0 --programm PROGRAM; its
    // standard error to `standardError` when given, else the test's.
    explicit ServerProcess(std::vector<std::string> args, std::vector<std::string> env = {},
                           const std::string& program = KAL_FAKE_PROGRAM, int standardError = -1) {
        std::vector<std::string> all = {KAL_TEST_SERVER, "--listen", "127.0.0.1:0", "--programm",
                                        program};
        all.insert(all.end(), args.begin(), args.end());
        env.push_back("PATH=/usr/bin:/bin");
        for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(keep))
                env.push_back(std::string(keep) + "=" + value);
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            if (standardError >= 0) dup2(standardError, 2);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv, envp;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            for (auto& e : env) envp.push_back(e.data());
            envp.push_back(nullptr);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
        line_ = readLine(10s);
        auto colon = line_.rfind(':');
        if (!line_.starts_with("kalviren-web: http://127.0.0.1:") || colon == std::string::npos)
            throw std::runtime_error("no listening line, got: " + line_);
        port_ = static_cast<unsigned short>(std::stoi(line_.substr(colon + 1)));
    }
    // A second SIGTERM ends the wait for running programs to finish.
    ~ServerProcess() {
        if (waitExit(100ms, SIGTERM) < 0 && waitExit(5s, SIGTERM) < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
    }

    // Sends `signal` (none: 0), then waits up to `limit` for the end: the exit
    // status, 128 + the signal that ended it, or -1 while it runs.
    int waitExit(std::chrono::milliseconds limit, int signal = 0) {
        if (reaped_) return status_;
        if (signal) kill(pid_, signal);
        int status = 0;
        if (!eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) return -1;
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t pid() const { return pid_; }
    unsigned short port() const { return port_; }
    const std::string& line() const { return line_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<pid_t> programs() const { return childrenOf(pid_); }
    bool running() const { return kill(pid_, 0) == 0 && !processGone(pid_); }

  private:
    std::string readLine(std::chrono::milliseconds limit) {
        std::string line;
        auto end = std::chrono::steady_clock::now() + limit;
        char c;
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            if (read(out_, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    int out_ = -1;
    unsigned short port_ = 0;
    std::string line_;
};

struct HttpResult {
    int status = 0;
    std::string body;
    http::response<http::string_body> response;
    std::string header(http::field name) const { return std::string(response[name]); }
    std::string header(const std::string& name) const { return std::string(response[name]); }
};

inline tcp::socket connectTo(net::io_context& io, unsigned short port) {
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    timeval limit{10, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return socket;
}

// A plain GET with headers of the test's choosing.
inline HttpResult httpGetWith(unsigned short port, const std::string& target,
                              const std::vector<std::pair<std::string, std::string>>& headers) {
    net::io_context io;
    tcp::socket socket = connectTo(io, port);
    http::request<http::string_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    http::write(socket, request);
    beast::flat_buffer buffer;
    HttpResult result;
    http::read(socket, buffer, result.response);
    result.status = static_cast<int>(result.response.result_int());
    result.body = result.response.body();
    return result;
}

inline HttpResult httpGet(unsigned short port, const std::string& target,
                          const std::string& token = "") {
    std::vector<std::pair<std::string, std::string>> headers;
    if (!token.empty()) headers.emplace_back("Cookie", "kalviren=" + token);
    return httpGetWith(port, target, headers);
}

// The token the page's answer sets in its cookie.
inline std::string pageToken(unsigned short port, const std::string& prefix) {
    std::string cookie = httpGet(port, prefix).header(http::field::set_cookie);
    auto start = cookie.find("kalviren=");
    if (start == std::string::npos) return "";
    start += 9;
    return cookie.substr(start, cookie.find(';') - start);
}

// A page on the server's WebSocket.
class PageClient {
  public:
    struct Options {
        std::string token;
        std::optional<std::string> origin;  // nullopt: the right one; "" none at all
    };

    PageClient(unsigned short port, const std::string& target, Options options = {}) : ws_(io_) {
        beast::get_lowest_layer(ws_).socket() = connectTo(io_, port);
        std::string host = "127.0.0.1:" + std::to_string(port);
        std::string origin = options.origin.value_or("http://" + host);
        ws_.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
            if (!origin.empty()) request.set(http::field::origin, origin);
            if (!options.token.empty())
                request.set(http::field::cookie, "kalviren=" + options.token);
        }));
        ws_.binary(true);
        // The asynchronous form keeps the answer of a refused handshake.
        bool done = false;
        ws_.async_handshake(refusal_, host, target, [&](beast::error_code ec) {
            handshakeError_ = ec;
            done = true;
        });
        runWhile([&] { return !done; }, 10s);
        if (!done) handshakeError_ = net::error::timed_out;
        if (handshakeError_) return;
        ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping)
                pings_.push_back(std::chrono::steady_clock::now());
        });
        read();
    }

    bool open() const { return !handshakeError_ && !closed_; }
    int refusedWith() const {
        return handshakeError_ ? static_cast<int>(refusal_.result_int()) : 0;
    }
    const std::string& refusalBody() const { return refusal_.body(); }
    const std::vector<std::chrono::steady_clock::time_point>& pings() const { return pings_; }

    void send(const std::string& bytes) {
        bool done = false;
        ws_.async_write(net::buffer(bytes), [&](beast::error_code, std::size_t) { done = true; });
        runWhile([&] { return !done; }, 5s);
    }

    // The next message, or nothing when the page was closed or none came.
    std::optional<std::string> next(std::chrono::milliseconds limit = 5s) {
        runWhile([&] { return messages_.empty() && !closed_; }, limit);
        if (messages_.empty()) return std::nullopt;
        std::string message = std::move(messages_.front());
        messages_.pop_front();
        return message;
    }

    // The next message that starts with `prefix`, skipping others.
    std::optional<std::string> nextStartingWith(const std::string& prefix,
                                                std::chrono::milliseconds limit = 5s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            auto message = next(std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now()));
            if (!message) return std::nullopt;
            if (message->starts_with(prefix)) return message;
        }
        return std::nullopt;
    }

    // The program's pid from its greeting.
    pid_t programPid() {
        auto hello = nextStartingWith("Fhello pid=");
        return hello ? std::stoi(hello->substr(11)) : -1;
    }

    // What the program kept, by a whole-screen request.
    std::optional<std::string> screen() {
        send("\x13");
        auto message = nextStartingWith("Fscreen=");
        if (!message) return std::nullopt;
        return message->substr(8);
    }

    bool waitClosed(std::chrono::milliseconds limit = 5s) {
        runWhile([&] { return !closed_; }, limit);
        return closed_;
    }

    // Lets the io run (answering pings) for a while.
    void idle(std::chrono::milliseconds span) {
        runWhile([] { return true; }, span);
    }

    void close() {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

  private:
    void read() {
        ws_.async_read(in_, [this](beast::error_code ec, std::size_t) {
            if (ec) {
                closed_ = true;
                return;
            }
            messages_.push_back(beast::buffers_to_string(in_.data()));
            in_.consume(in_.size());
            read();
        });
    }

    void runWhile(const std::function<bool()>& waiting, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        io_.restart();
        while (waiting() && std::chrono::steady_clock::now() < end)
            io_.run_one_for(std::chrono::milliseconds(20));
    }

    net::io_context io_;
    websocket::stream<beast::tcp_stream> ws_;
    beast::flat_buffer in_;
    websocket::response_type refusal_;
    beast::error_code handshakeError_;
    std::deque<std::string> messages_;
    std::vector<std::chrono::steady_clock::time_point> pings_;
    bool closed_ = false;
};

}  // namespace kal::test
