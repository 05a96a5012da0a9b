/*
 * Serves the browser pages and relays between each page and a program process of its own. An
 * HttpConnection answers plain requests or hands its stream to a PageConnection; once the
 * handshake is done, Server::Core attaches that page to the running Session its cookie token
 * names, or starts a program for a new one. Program records go through the Session to the page,
 * key and mouse records the other way. Connections, sessions, timers and signals run on the one io
 * thread, class pages on a worker. A Session outlives its page for the hold time and ends when its
 * process is reaped.
 */
#include "webserver/server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "webserver/forwarded.hpp"
#include "webserver/page_input.hpp"
#include "webserver/program.hpp"

namespace kal::web {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

// A request, or a WebSocket handshake, that takes longer is dropped.
constexpr auto kHandshakeTime = std::chrono::seconds(10);
constexpr auto kResponseTime = std::chrono::seconds(60);
constexpr std::size_t kHeaderLimit = 8192;
constexpr std::size_t kBodyLimit = 4096;
constexpr std::size_t kPageMessageMax = 4096;
// A longer record from a program is dropped whole in relayFromProgram. The value equals
// kPageBacklogMax, so the largest record still goes to a page that has nothing queued.
constexpr std::size_t kProgramMessageMax = std::size_t(8) << 20;
// A page that lets this much pile up is dropped; it gets the whole screen
// again when it comes back.
constexpr std::size_t kPageBacklogMax = std::size_t(8) << 20;
// Page messages a busy program has not read yet; more are dropped like keys
// typed into a full keyboard buffer.
constexpr std::size_t kProgramBacklogMax = 256;
// Program messages relayed before other connections get their turn.
constexpr int kMessagesPerTurn = 64;
// After its socket is closed a program ends; one that does not is killed.
constexpr auto kEndAfterHangUp = std::chrono::seconds(30);
// Tokens handed out and still remembered; the 4097th pushes out the oldest, which then can no
// longer name a new session.
constexpr std::size_t kIssuedTokensMax = 4096;
// Distinct names remembered for each session.
constexpr std::size_t kPrintoutsMax = 1000;
// The same 256 MiB that limitsFor allows a program to write into one file.
constexpr std::size_t kPrintoutBytesMax = std::size_t(256) << 20;
constexpr std::size_t kTokenBytes = 32;

constexpr unsigned char kPrintoutTag = 0x06;
constexpr unsigned char kNoticeTag = 0xF0;

// The second byte of a notice, after kNoticeTag. kServerEnding goes both to a page that stays open
// during the drain and to one turned away by it; kNoRoom also stands for a class that is closed.
enum Notice : unsigned char {
    kTakenOver = 1,
    kProgramEnded = 2,
    kProgramFailed = 3,
    kServerEnding = 4,
    kNoRoom = 5,
};

const char* const kTakenOverText = "Diese Sitzung ist jetzt in einem anderen Fenster geöffnet.";
const char* const kEndedText = "Das Programm ist beendet.";
const char* const kFailedText = "Das Programm wurde unerwartet beendet.";
const char* const kNotStartedText = "Das Programm konnte nicht gestartet werden.";
const char* const kServerEndingText = "Der Server wird beendet: bitte die Aufgabe abschließen";
// After the last program has ended, pages get a moment for their last notice.
constexpr auto kFlushBeforeExit = std::chrono::milliseconds(200);

void say(const std::string& text) {
    std::string line = std::string(kProgramName) + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The request as plain data, with a trusted proxy's client and scheme.
Request requestFrom(const http::request<http::string_body>& message, const tcp::endpoint& peer,
                    const std::string& proxy) {
    Request request;
    request.method = std::string(message.method_string());
    request.target = std::string(message.target());
    // Request::header compares names exactly and expects lower case, so they are lowered here
    // once.
    for (const auto& field : message)
        request.headers.emplace_back(lowered(field.name_string()), std::string(field.value()));
    request.body = message.body();
    auto address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    request.peer = address.to_string();
    // Comes last because it reads the headers and the connection's own address, both filled in
    // above.
    applyForwarded(request, proxy);
    return request;
}

http::response<http::string_body> beastResponse(const Response& response, unsigned version,
                                                bool close) {
    http::response<http::string_body> out;
    out.version(version);
    out.result(static_cast<unsigned>(response.status));
    bool lengthGiven = false;
    for (const auto& [name, value] : response.headers) {
        if (lowered(name) == "content-length") lengthGiven = true;
        // insert keeps repeated names apart, which several Set-Cookie headers need; set would
        // leave just the last.
        out.insert(name, value);
    }
    out.body() = response.body;
    // Works out Content-Length from the body, unless the response brought its own, which must
    // survive even if it differs from the body's size.
    if (!lengthGiven) out.prepare_payload();
    // Depends on the version set above: HTTP/1.1 stays open unless told otherwise, HTTP/1.0 the
    // reverse.
    out.keep_alive(!close);
    return out;
}

// For example kNoRoom gives the bytes f0 05 followed by the UTF-8 text.
std::string notice(unsigned char reason, const std::string& text) {
    std::string message;
    message += static_cast<char>(kNoticeTag);
    message += static_cast<char>(reason);
    return message + text;
}

// A printout's name as the program announced it: a plain file name.
bool plainFileName(const std::string& name) {
    // The dot rule covers "..", the slash rule keeps the name inside the class directory, and a
    // zero byte would end the path early when it is opened.
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string listenErrorText(const beast::error_code& ec) {
    if (ec == net::error::address_in_use) return "die Adresse wird schon verwendet";
    if (ec == net::error::access_denied) return "Zugriff verweigert";
    if (ec == boost::system::errc::address_not_available)
        return "diese Adresse hat der Rechner nicht";
    return ec.message();
}

}  // namespace

class Session;

// A browser page on its WebSocket. It hands what it reads to its session
// and sends what the session gives it, one write at a time.
class PageConnection : public std::enable_shared_from_this<PageConnection> {
  public:
    PageConnection(Server::Core& core, beast::tcp_stream&& stream, std::size_t classIndex,
                   std::string token)
        : core_(core), ws_(std::move(stream)), classIndex_(classIndex), token_(std::move(token)) {}

    void accept(http::request<http::string_body> request, std::chrono::seconds ping);
    void bind(std::weak_ptr<Session> session) { session_ = std::move(session); }
    void send(std::string message);
    // Sends a notice, then closes; the session lets go of this page.
    void endWith(unsigned char reason, const std::string& text);

  private:
    void onAccept(beast::error_code ec);
    void read();
    void onRead(beast::error_code ec, std::size_t bytes);
    void write();
    void onWrite(beast::error_code ec, std::size_t bytes);
    void drop();
    void gone();

    Server::Core& core_;
    websocket::stream<beast::tcp_stream, false> ws_;
    beast::flat_buffer in_;
    std::deque<std::string> out_;
    // Bytes in out_, the message being written included; onWrite takes them off again.
    std::size_t backlog_ = 0;
    // writing_: a write is under way, and Beast allows one at a time. ending_: the last notice is
    // queued and nothing may follow it. closed_: the connection is closing or lost, so nothing
    // more is sent.
    bool writing_ = false, ending_ = false, closed_ = false;
    // Weak, because the session holds its page strongly; two strong pointers would keep both alive
    // for good.
    std::weak_ptr<Session> session_;
    std::size_t classIndex_;
    // The session token the browser sent with the handshake, used once in openSession.
    std::string token_;
};

// One program process and the page it shows on, when there is one.
class Session : public std::enable_shared_from_this<Session> {
  public:
    // Why the server hung up on the program, for the journal.
    enum class HangUp { None, PageGone, ServerEnding };

    Session(Server::Core& core, net::io_context& io, std::string token, std::size_t classIndex,
            const StartedProgram& program, unsigned long number)
        : core_(core),
          token_(std::move(token)),
          classIndex_(classIndex),
          number_(number),
          startedAt_(std::chrono::steady_clock::now()),
          pid_(program.pid),
          program_(io, program.socket),
          hold_(io),
          kill_(io) {}

    const std::string& token() const { return token_; }
    std::size_t classIndex() const { return classIndex_; }
    pid_t pid() const { return pid_; }
    bool announced(const std::string& name) const { return printouts_.count(name) != 0; }
    bool hasPage() const { return page_ != nullptr; }
    unsigned long number() const { return number_; }

    void start() { waitForProgram(); }
    void attach(const std::shared_ptr<PageConnection>& page);
    void pageGone(const PageConnection* page);
    void fromPage(std::string_view message);
    void ended(int status);
    // The server is ending: its page is told, the program goes on.
    void tellEnding();
    void hangUp(HangUp reason);

  private:
    void waitForProgram();
    void relayFromProgram();
    void fromProgram(std::string message);
    void writeToProgram();
    void closeProgram();
    std::string howItEnded(int status) const;

    Server::Core& core_;
    std::string token_;
    std::size_t classIndex_;
    unsigned long number_;
    std::chrono::steady_clock::time_point startedAt_;
    // Set once, by the first hang-up; it also stops a second one.
    HangUp hungUp_ = HangUp::None;
    pid_t pid_;
    net::posix::stream_descriptor program_;
    net::steady_timer hold_, kill_;
    // Empty while the page is away and the hold timer runs.
    std::shared_ptr<PageConnection> page_;
    // File names the program announced; printout() hands out no others.
    std::set<std::string> printouts_;
    KeyBucket keys_;
    // Records waiting for the program, each entry sent as one packet.
    std::deque<std::string> toProgram_;
    bool programWriting_ = false;
    // Set once the process is reaped. From then on pid_ may belong to another process and must not
    // be signalled.
    bool finished_ = false;
};

class Server::Core : public Sessions, public std::enable_shared_from_this<Server::Core> {
  public:
    // program_ and limits_ read the member settings_, as the parameter has been moved from by
    // then; settings_ therefore has to stay declared before them.
    Core(net::io_context& io, Settings settings, Site site)
        : io_(io),
          settings_(std::move(settings)),
          site_(std::move(site)),
          acceptor_(io),
          retry_(io),
          children_(io, SIGCHLD),
          signals_(io, SIGHUP, SIGTERM, SIGINT),
          drain_(io),
          exit_(io),
          startedAt_(std::chrono::steady_clock::now()),
          program_(settings_.program.empty() ? defaultProgram() : settings_.program),
          limits_(limitsFor(settings_.sessions)) {
        site_.serverPages["/status"] = [this](const Request& request) { return status(request); };
    }

    std::string listen();

    net::io_context& io() { return io_; }
    const Site& site() const { return site_; }
    // The class pages run here, one request at a time, so that their slow
    // work never holds up a pupil's keys on the io thread.
    net::thread_pool& pageWorker() { return pageWorker_; }
    const Settings& settings() const { return settings_; }

    // Sessions
    bool roomForSession() const override {
        // Counts processes, not tokens: a program that was hung up on takes a place until it is
        // reaped.
        return !draining_ && running_.size() < static_cast<std::size_t>(settings_.sessions);
    }
    bool draining() const { return draining_; }
    const ClassSetting& classOf(const Session& session) const {
        return site_.classes[session.classIndex()];
    }
    bool liveSession(std::size_t classIndex, const std::string& token) const override {
        auto it = byToken_.find(token);
        // The class has to match too, so a token from one class opens nothing in another.
        return it != byToken_.end() && it->second->classIndex() == classIndex;
    }
    std::string newToken() override;
    std::optional<std::string> printout(std::size_t classIndex, const std::string& token,
                                        const std::string& name) const override;

    // A page whose handshake is done: to its running program, else to a new one.
    void openSession(const std::shared_ptr<PageConnection>& page, std::size_t classIndex,
                     const std::string& cookieToken);
    // The hold time is over: the token no longer brings a page back.
    void forget(const Session& session) {
        // The entry goes only if it is this very session's. A second call finds nothing and does
        // no harm, which matters because both the hang-up and the reaping come here.
        auto it = byToken_.find(session.token());
        if (it != byToken_.end() && it->second.get() == &session) byToken_.erase(it);
    }

  private:
    void acceptConnections();
    void waitForChildren();
    void waitForSignals();
    void reload();
    void beginDrain();
    void endWhenIdle();
    Response status(const Request& request) const;
    std::string randomToken() const;

    net::io_context& io_;
    Settings settings_;
    Site site_;
    tcp::acceptor acceptor_;
    net::steady_timer retry_;
    net::signal_set children_;
    net::signal_set signals_;
    net::steady_timer drain_, exit_;
    std::chrono::steady_clock::time_point startedAt_;
    bool draining_ = false;
    unsigned long sessionsStarted_ = 0;
    std::string program_;
    ProgramLimits limits_;
    // Sessions a page can come back to; one leaves at its hang-up or its end.
    std::map<std::string, std::shared_ptr<Session>> byToken_;
    // Sessions whose process has not been reaped, including those already hung up on. This map
    // decides about room and about the end of a drain.
    std::map<pid_t, std::shared_ptr<Session>> running_;
    // Tokens that may still name a new session. issuedOrder_ keeps their age and may also hold
    // tokens already used up.
    std::set<std::string> issued_;
    std::deque<std::string> issuedOrder_;
    net::thread_pool pageWorker_{1};
};

// An HTTP connection before it is a page (or after a plain answer).
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
  public:
    HttpConnection(Server::Core& core, tcp::socket socket)
        : core_(core), stream_(std::move(socket)) {}

    void read() {
        // A Beast parser reads one message, so each request gets a new one. buffer_ is kept, as it
        // may already hold the start of the next request.
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(kBodyLimit);
        stream_.expires_after(kHandshakeTime);
        http::async_read(stream_, buffer_, *parser_,
                         beast::bind_front_handler(&HttpConnection::onRead, shared_from_this()));
    }

  private:
    void onRead(beast::error_code ec, std::size_t) {
        // Too large a request gets a German answer rather than a bare close.
        if (ec == http::error::body_limit || ec == http::error::header_limit)
            return refuseTooLarge(ec == http::error::body_limit);
        if (ec) return close();
        const auto& message = parser_->get();
        beast::error_code peerError;
        tcp::endpoint peer = stream_.socket().remote_endpoint(peerError);
        Request request = requestFrom(message, peer, core_.settings().proxy);
        if (websocket::is_upgrade(message)) {
            Upgrade upgrade = decideUpgrade(request, core_.site(), core_);
            if (!upgrade.accepted) return respond(upgrade.refusal, message.version(), true);
            // From here the stream belongs to the page. This object must not touch it again, so
            // both ways out of the branch return, and it is freed when the handler is done.
            auto page = std::make_shared<PageConnection>(core_, std::move(stream_),
                                                         upgrade.classIndex, sessionToken(request));
            page->accept(parser_->release(), core_.settings().ping);
            return;
        }
        unsigned version = message.version();
        bool close = !message.keep_alive();
        // The query is cut off before the lookup: "/5a/x?y=1" is looked up as "/5a/x".
        if (classPagePath(core_.site(), request.target.substr(0, request.target.find('?'))))
            return answerBeside(std::move(request), version, close);
        respond(route(request, core_.site(), core_), version, close);
    }

    // A class page answers on the page worker; the reply is written back on
    // the io thread.
    void answerBeside(Request request, unsigned version, bool close) {
        // The classes as they are now: a reload on SIGHUP changes them on the
        // io thread meanwhile.
        auto classes = std::make_shared<Site>();
        classes->classes = core_.site().classes;
        classes->classPages = core_.site().classPages;
        net::post(core_.pageWorker(), [self = shared_from_this(), classes,
                                       request = std::move(request), version, close]() {
            auto response = std::make_shared<Response>(route(request, *classes, self->core_));
            // The stream belongs to the io thread, so the worker only hands the finished reply
            // over. `self` keeps the connection alive across both hops.
            net::post(self->stream_.get_executor(), [self, response, version, close] {
                self->respond(*response, version, close);
            });
        });
    }

    void refuseTooLarge(bool body) {
        Response response;
        response.status = body ? 413 : 431;
        response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
        response.body = "Die Anfrage ist zu groß.\n";
        addSafetyHeaders(response);
        // With an oversized header the version may not have been read, so HTTP/1.1 is assumed; an
        // oversized body comes after a complete header. The connection closes either way, because
        // the rest of the request is still unread.
        unsigned version = body ? parser_->get().version() : 11;
        respond(response, version, true);
    }

    void respond(const Response& response, unsigned version, bool close) {
        // async_write does not copy the message; the handler's share keeps it alive until the
        // write is over.
        auto out = std::make_shared<http::response<http::string_body>>(
            beastResponse(response, version, close));
        stream_.expires_after(kResponseTime);
        http::async_write(
            stream_, *out,
            [self = shared_from_this(), out, close](beast::error_code ec, std::size_t) {
                if (ec || close) return self->close();
                // The next request is read only after this answer is out, so answers on a
                // connection keep the order of their requests.
                self->read();
            });
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    Server::Core& core_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

// PageConnection

void PageConnection::accept(http::request<http::string_body> request, std::chrono::seconds ping) {
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kHandshakeTime;
    // A ping after each interval of silence; no answer by the next one ends it.
    timeouts.idle_timeout = 2 * ping;
    // With the default of 30 s, a silent page is pinged after 30 s and given up after 60 s.
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    // A larger message fails the read, and the page then counts as gone.
    ws_.read_message_max(kPageMessageMax);
    ws_.binary(true);
    // The deadline from HttpConnection::read came along with the stream and would cut the page off
    // after 10 s; from here the WebSocket timeouts above take over.
    beast::get_lowest_layer(ws_).expires_never();
    ws_.async_accept(request,
                     beast::bind_front_handler(&PageConnection::onAccept, shared_from_this()));
}

void PageConnection::onAccept(beast::error_code ec) {
    // Nothing else refers to this object yet, so returning frees it and closes the stream.
    if (ec) return;
    core_.openSession(shared_from_this(), classIndex_, token_);
    read();
}

void PageConnection::read() {
    ws_.async_read(in_, beast::bind_front_handler(&PageConnection::onRead, shared_from_this()));
}

void PageConnection::onRead(beast::error_code ec, std::size_t bytes) {
    // The error ends the chain of reads, and this is where the session learns that its page has
    // left, also after drop() closed the stream.
    if (ec) return gone();
    std::string message = beast::buffers_to_string(in_.data());
    in_.consume(bytes);
    // Text messages are ignored, and so is whatever arrives after the final notice.
    if (ws_.got_binary() && !ending_)
        if (auto session = session_.lock()) session->fromPage(message);
    // Goes on while the page is ending too: Beast handles pongs and the closing handshake inside a
    // read.
    read();
}

// Queues the message and starts writing if no write is under way. A page that reads too slowly is
// dropped rather than left to use up memory; its program runs on.
void PageConnection::send(std::string message) {
    if (closed_ || ending_) return;
    backlog_ += message.size();
    if (backlog_ > kPageBacklogMax) return drop();
    out_.push_back(std::move(message));
    if (!writing_) write();
}

void PageConnection::endWith(unsigned char reason, const std::string& text) {
    if (closed_ || ending_) return;
    send(notice(reason, text));
    // Set after send(), which refuses messages once it is set.
    ending_ = true;
    // Unbound at once, so that this page's later loss does not start the hold time of a session
    // that now has another page.
    session_.reset();
    // send() normally has a write running by now, and the close then follows from onWrite once the
    // queue is empty.
    if (!writing_) write();
}

void PageConnection::write() {
    if (out_.empty()) {
        if (ending_ && !closed_) {
            // Set before the close starts, so that it is asked for once.
            closed_ = true;
            ws_.async_close(websocket::close_code::normal,
                            [self = shared_from_this()](beast::error_code) {});
        }
        return;
    }
    writing_ = true;
    // The buffer only points at the front string, so it is popped in onWrite and not here.
    // Messages added at the back of a deque do not move it.
    ws_.async_write(net::buffer(out_.front()),
                    beast::bind_front_handler(&PageConnection::onWrite, shared_from_this()));
}

void PageConnection::onWrite(beast::error_code ec, std::size_t) {
    writing_ = false;
    if (ec) return drop();
    backlog_ -= out_.front().size();
    out_.pop_front();
    write();
}

// Closes without a handshake. The pending read then fails and gone() tells the session, so nothing
// is reported here.
void PageConnection::drop() {
    closed_ = true;
    out_.clear();
    beast::get_lowest_layer(ws_).close();
}

void PageConnection::gone() {
    closed_ = true;
    if (auto session = session_.lock()) session->pageGone(this);
    session_.reset();
}

// Session

void Session::attach(const std::shared_ptr<PageConnection>& page) {
    // A page that comes back within the hold time stops the timer that would hang up on the
    // program.
    hold_.cancel();
    // The same token in a second window takes the session over; the first window is told and
    // closed.
    if (page_ && page_ != page) page_->endWith(kTakenOver, kTakenOverText);
    page_ = page;
    page->bind(weak_from_this());
    if (core_.draining()) page->send(notice(kServerEnding, kServerEndingText));
}

void Session::tellEnding() {
    if (page_) page_->send(notice(kServerEnding, kServerEndingText));
}

void Session::pageGone(const PageConnection* page) {
    // A page that was already replaced may report its loss late; without this check it would
    // detach the new one.
    if (page_.get() != page) return;
    page_.reset();
    if (finished_) return;
    hold_.expires_after(core_.settings().hold);
    hold_.async_wait([self = shared_from_this()](beast::error_code ec) {
        // A cancelled timer arrives here with an error: the page came back or the program ended.
        if (!ec) self->hangUp(HangUp::PageGone);
    });
}

void Session::hangUp(HangUp reason) {
    // Only the first reason counts, so the journal names what really began the end.
    if (finished_ || hungUp_ != HangUp::None) return;
    hungUp_ = reason;
    hold_.cancel();
    // Off the token map first, so that a page arriving now gets a new session instead of one whose
    // socket is closed.
    core_.forget(*this);
    // Closing the socket is the hang-up itself: the program is expected to end when it notices.
    // The process stays in running_ until it is reaped.
    closeProgram();
    kill_.expires_after(kEndAfterHangUp);
    kill_.async_wait([self = shared_from_this()](beast::error_code ec) {
        // finished_ is checked as well, since cancelling cannot call back a handler that is
        // already queued, and the number of a reaped process may be in use again.
        if (!ec && !self->finished_) ::kill(self->pid_, SIGKILL);
    });
}

// Ends the pending waits on the socket with an error and drops unsent keys. Closing a closed
// descriptor does nothing, so the hang-up, the reading side and ended() may all come here.
void Session::closeProgram() {
    beast::error_code ec;
    program_.close(ec);
    toProgram_.clear();
}

// The wait status goes before the reason for the hang-up: a program killed after ignoring one for
// 30 s is reported as ended by signal 9, not as hung up on.
std::string Session::howItEnded(int status) const {
    if (!normalEnd(status)) {
        if (WIFSIGNALED(status))
            return "abgebrochen durch Signal " + std::to_string(WTERMSIG(status));
        return "abgebrochen mit Status " + std::to_string(WEXITSTATUS(status));
    }
    switch (hungUp_) {
        case HangUp::PageGone:
            return "aufgelegt, die Seite kam nicht zurück";
        case HangUp::ServerEnding:
            return "aufgelegt, der Server endet";
        case HangUp::None:
            break;
    }
    return "vom Schüler beendet";
}

void Session::ended(int status) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::steady_clock::now() - startedAt_)
                       .count();
    say("Sitzung " + std::to_string(number_) + ", Klasse " + core_.classOf(*this).prefix() +
        ": Ende nach " + std::to_string(seconds) + " s, " + howItEnded(status));
    // Set before the timers are cancelled, so that a handler already on its way sees it and does
    // nothing.
    finished_ = true;
    hold_.cancel();
    kill_.cancel();
    closeProgram();
    if (page_) {
        if (normalEnd(status))
            page_->endWith(kProgramEnded, kEndedText);
        else
            page_->endWith(kProgramFailed, kFailedText);
        page_.reset();
    }
}

void Session::waitForProgram() {
    if (!program_.is_open()) return;
    program_.async_wait(net::posix::stream_descriptor::wait_read,
                        [self = shared_from_this()](beast::error_code ec) {
                            if (!ec) self->relayFromProgram();
                        });
}

// Messages are read whole: the first look tells the length of the next one.
void Session::relayFromProgram() {
    for (int turn = 0; turn < kMessagesPerTurn && program_.is_open(); ++turn) {
        int fd = program_.native_handle();
        // Takes nothing out of the queue: with MSG_PEEK and MSG_TRUNC an empty buffer still yields
        // the full length of the next packet.
        ssize_t length = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (length < 0 && errno == EINTR) continue;
        // Everything waiting has been read; the next wait is for new data.
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return waitForProgram();
        if (length <= 0) return closeProgram();  // it is ending; its end is reaped
        // An 8 MiB buffer at most, whatever length the program announces.
        std::string message(std::min(static_cast<std::size_t>(length), kProgramMessageMax), '\0');
        ssize_t got = recv(fd, message.data(), message.size(), MSG_DONTWAIT);
        if (got < 0) continue;
        if (static_cast<std::size_t>(length) > kProgramMessageMax) continue;  // cut off: dropped
        fromProgram(std::move(message));
    }
    // The turns are used up though more may be waiting. Posting puts this session behind the
    // handlers already queued, so one busy program does not hold up the others.
    net::post(core_.io(), [self = shared_from_this()] { self->waitForProgram(); });
}

void Session::fromProgram(std::string message) {
    // An announcement is the tag, a length byte and the name: 06 05 "a.txt". The length is checked
    // against the bytes really there before the name is cut out; a wrong one registers nothing.
    if (static_cast<unsigned char>(message[0]) == kPrintoutTag && message.size() >= 2) {
        std::size_t length = static_cast<unsigned char>(message[1]);
        if (length <= message.size() - 2) {
            std::string name = message.substr(2, length);
            if (plainFileName(name) && printouts_.size() < kPrintoutsMax) printouts_.insert(name);
        }
    }
    // An announcement goes on to the page as well. Without a page the message is dropped, while
    // the name above stays known.
    if (page_) page_->send(std::move(message));
}

void Session::fromPage(std::string_view message) {
    // The key bucket is charged before the queue is looked at, so keys count against the rate even
    // when they are then dropped.
    std::string admitted = admittedRecords(message, keys_, KeyBucket::Clock::now());
    if (admitted.empty() || !program_.is_open() || toProgram_.size() >= kProgramBacklogMax) return;
    toProgram_.push_back(std::move(admitted));
    writeToProgram();
}

void Session::writeToProgram() {
    // Sends until the queue is empty or the socket full. The socket keeps packet boundaries, so a
    // record goes out whole or not at all and there is no remainder to track.
    while (!programWriting_ && !toProgram_.empty() && program_.is_open()) {
        const std::string& next = toProgram_.front();
        ssize_t sent =
            ::send(program_.native_handle(), next.data(), next.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // While this is set, new records are only queued; the handler clears it and goes on
            // with the queue in order.
            programWriting_ = true;
            program_.async_wait(net::posix::stream_descriptor::wait_write,
                                [self = shared_from_this()](beast::error_code ec) {
                                    self->programWriting_ = false;
                                    if (!ec) self->writeToProgram();
                                });
            return;
        }
        // The program no longer takes input. Only the queue is dropped here; the reading side
        // closes the socket.
        if (sent < 0) return toProgram_.clear();
        toProgram_.pop_front();
    }
}

// Server::Core

std::string Server::Core::listen() {
    // Each step below runs only if the ones before succeeded, so `ec` holds the first failure when
    // it is reported.
    beast::error_code ec;
    auto address = net::ip::make_address(settings_.address, ec);
    if (ec) throw Failure("»" + settings_.address + "« ist keine IP-Adresse");
    tcp::endpoint endpoint(address, settings_.port);
    std::string shown = address.is_v6() ? "[" + settings_.address + "]" : settings_.address;
    acceptor_.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while connections of the one before are still running out.
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(endpoint, ec);
    if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw Failure("kann nicht auf " + shown + ":" + std::to_string(settings_.port) +
                      " hören: " + listenErrorText(ec));
    // The waits start here and not in the constructor, because shared_from_this needs a shared_ptr
    // that already owns the object.
    waitForChildren();
    waitForSignals();
    acceptConnections();
    // Asks the socket for the port, since with port 0 the system has chosen one.
    return "http://" + shown + ":" + std::to_string(acceptor_.local_endpoint().port()) + "/";
}

void Server::Core::acceptConnections() {
    acceptor_.async_accept([self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
        if (!ec) {
            std::make_shared<HttpConnection>(*self, std::move(socket))->read();
            return self->acceptConnections();
        }
        if (ec == net::error::operation_aborted) return;
        // Out of descriptors, most likely: try again a little later.
        self->retry_.expires_after(std::chrono::milliseconds(100));
        self->retry_.async_wait([self](beast::error_code e) {
            if (!e) self->acceptConnections();
        });
    });
}

void Server::Core::waitForChildren() {
    children_.async_wait([self = shared_from_this()](beast::error_code ec, int) {
        if (ec) return;
        int status = 0;
        pid_t pid;
        // Several ends may arrive as a single SIGCHLD, so everything that is ready is reaped. The
        // -1 takes any child of this process, also one that is no session.
        while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
            auto it = self->running_.find(pid);
            if (it == self->running_.end()) continue;
            // Own share: the two erasures may remove the last others, and ended() still needs the
            // session.
            std::shared_ptr<Session> session = it->second;
            self->running_.erase(it);
            self->forget(*session);
            session->ended(status);
        }
        // The program just reaped may have been the last one the drain was waiting for.
        if (self->draining_) self->endWhenIdle();
        self->waitForChildren();
    });
}

std::string Server::Core::randomToken() const {
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    // Two digits a byte and the closing zero: 65 characters for a token of 64.
    char hex[kTokenBytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

std::string Server::Core::newToken() {
    std::string token = randomToken();
    issued_.insert(token);
    issuedOrder_.push_back(token);
    while (issuedOrder_.size() > kIssuedTokensMax) {
        // A token already used is gone from issued_, and erasing it again does nothing.
        issued_.erase(issuedOrder_.front());
        issuedOrder_.pop_front();
    }
    return token;
}

std::optional<std::string> Server::Core::printout(std::size_t classIndex, const std::string& token,
                                                  const std::string& name) const {
    // Three conditions: a session still known by that token, in this class, whose program
    // announced the name.
    auto it = byToken_.find(token);
    if (it == byToken_.end() || it->second->classIndex() != classIndex ||
        !it->second->announced(name))
        return std::nullopt;
    std::string path = site_.classes[classIndex].directory + "/" + name;
    // O_NOFOLLOW refuses a link in place of the file, and O_NONBLOCK keeps a named pipe from
    // blocking the open. What was opened is then checked through the descriptor, so the check and
    // the reading concern the same file.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> bytes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::size_t>(st.st_size) <= kPrintoutBytesMax) {
        std::string data(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t done = 0;
        // Reads at most the size seen by fstat. If the file has shrunk meanwhile, the result is
        // cut to what was read; if it has grown, the new part is left out.
        while (done < data.size()) {
            ssize_t n = pread(fd, data.data() + done, data.size() - done, done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        data.resize(done);
        bytes = std::move(data);
    }
    close(fd);
    return bytes;
}

void Server::Core::openSession(const std::shared_ptr<PageConnection>& page, std::size_t classIndex,
                               const std::string& cookieToken) {
    // Comes before the checks below on purpose: a page of a running program comes back even during
    // a drain, in a closed class or with all places taken.
    if (auto it = byToken_.find(cookieToken);
        it != byToken_.end() && it->second->classIndex() == classIndex)
        return it->second->attach(page);
    if (draining_) return page->endWith(kServerEnding, kServerEndingText);
    if (!site_.classes[classIndex].open) return page->endWith(kNoRoom, kClassClosedText);
    if (!roomForSession()) return page->endWith(kNoRoom, kNoRoomText);
    // Only a token this server handed out names a new session, so that a
    // page cannot pick the token another page will come back with.
    std::string token = issued_.erase(cookieToken) ? cookieToken : randomToken();
    StartedProgram started = startProgram(program_, site_.classes[classIndex].directory, limits_);
    if (started.pid < 0) {
        say("Programm " + program_ + " nicht gestartet: " + std::strerror(errno));
        return page->endWith(kProgramFailed, kNotStartedText);
    }
    auto session =
        std::make_shared<Session>(*this, io_, token, classIndex, started, ++sessionsStarted_);
    say("Sitzung " + std::to_string(session->number()) + ", Klasse " +
        site_.classes[classIndex].prefix() + ": Beginn");
    // Both maps are filled before control returns to the io loop, so even a program that ends at
    // once is found when its SIGCHLD is handled.
    byToken_[token] = session;
    running_[started.pid] = session;
    // Only arms the wait; nothing is relayed before this function returns, so the page attached
    // next gets the first record.
    session->start();
    session->attach(page);
}

void Server::Core::waitForSignals() {
    signals_.async_wait([self = shared_from_this()](beast::error_code ec, int signal) {
        if (ec) return;
        // SIGHUP reloads. The first SIGTERM or SIGINT begins the drain, a second hangs up on every
        // program at once; hangUp leaves running_ alone, so the loop over it stays valid.
        if (signal == SIGHUP)
            self->reload();
        else if (!self->draining_)
            self->beginDrain();
        else  // asked again: no more waiting
            for (auto& [pid, session] : self->running_)
                session->hangUp(Session::HangUp::ServerEnding);
        // A wait delivers one signal, so it is set up again each time.
        self->waitForSignals();
    });
}

// Classes left out of the file take no new sessions; their running ones go
// on, and a page of theirs still comes back. A file with a mistake changes nothing.
void Server::Core::reload() {
    std::vector<ClassSetting> fresh;
    // The new list is complete before anything is changed. Settings other than the classes are not
    // taken over.
    try {
        fresh = rereadClasses(settings_);
    } catch (const std::exception& e) {
        say(std::string("Einstellungen nicht neu gelesen: ") + e.what());
        return;
    }
    // Name and directory together make a class. If 5a moves from /srv/a to /srv/b, the old entry
    // closes and a new one is added.
    auto same = [](const ClassSetting& a, const ClassSetting& b) {
        return a.name == b.name && a.directory == b.directory;
    };
    // Entries are closed but not removed, and new ones go to the end: sessions and pages hold
    // indices into this list, which must not shift. A class that returns to the file is opened
    // again.
    for (auto& known : site_.classes)
        known.open = std::any_of(fresh.begin(), fresh.end(),
                                 [&](const ClassSetting& c) { return same(c, known); });
    for (const auto& setting : fresh)
        if (std::none_of(site_.classes.begin(), site_.classes.end(),
                         [&](const ClassSetting& c) { return same(c, setting); }))
            site_.classes.push_back(setting);
    std::string open;
    for (const auto& setting : site_.classes)
        if (setting.open) open += " " + setting.prefix();
    say("Einstellungen neu gelesen, offene Klassen:" + open);
}

void Server::Core::beginDrain() {
    draining_ = true;
    // Holds seconds, as the message says: ten minutes print as 600.
    auto minutes = std::chrono::duration_cast<std::chrono::seconds>(settings_.drain).count();
    say("Der Server wird beendet: " + std::to_string(running_.size()) + " Programme dürfen noch " +
        std::to_string(minutes) + " s laufen");
    for (auto& [pid, session] : running_) session->tellEnding();
    drain_.expires_after(settings_.drain);
    // endWhenIdle cancels this timer when the programs end sooner, and the handler then arrives
    // with an error.
    drain_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec) return;
        for (auto& [pid, session] : self->running_) session->hangUp(Session::HangUp::ServerEnding);
    });
    // With no program running no SIGCHLD would come, so the end is begun here.
    endWhenIdle();
}

void Server::Core::endWhenIdle() {
    if (!running_.empty()) return;
    drain_.cancel();
    // The last pages have only just been given their closing notice; stopping the loop at once
    // would lose it.
    exit_.expires_after(kFlushBeforeExit);
    exit_.async_wait([self = shared_from_this()](beast::error_code) {
        say("beendet");
        self->io_.stop();
    });
}

Response Server::Core::status(const Request& request) const {
    Response response;
    response.headers.emplace_back("Cache-Control", "no-store");
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    // Forwarded requests are refused as well, even if the client address they carry is a loopback
    // one.
    if (!isLoopback(request.peer) || request.proxied) {
        response.status = 403;
        response.body = "Die Statusseite gibt es nur auf dem Rechner selbst.\n";
        return response;
    }
    auto uptime = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::steady_clock::now() - startedAt_)
                      .count();
    std::size_t pages = 0;
    std::map<std::size_t, std::size_t> perClass;
    for (const auto& [pid, session] : running_) {
        if (session->hasPage()) ++pages;
        ++perClass[session->classIndex()];
    }
    std::string text = "kalviren-web\n";
    text += std::string("Zustand: ") + (draining_ ? "endet" : "läuft") + "\n";
    text += "Laufzeit: " + std::to_string(uptime) + " s\n";
    // The first figure counts sessions a page can return to, the next line processes. After a
    // hang-up the second can be higher until the program is reaped.
    text += "Sitzungen: " + std::to_string(byToken_.size()) + " (höchstens " +
            std::to_string(settings_.sessions) + ")\n";
    text += "Programme: " + std::to_string(running_.size()) + "\n";
    text += "Seiten: " + std::to_string(pages) + "\n";
    text += "Begonnen: " + std::to_string(sessionsStarted_) + "\n";
    // Lists classes without programs too: perClass gives 0 for an index it does not hold yet.
    for (std::size_t i = 0; i < site_.classes.size(); ++i)
        text += "Klasse " + site_.classes[i].prefix() + ": " + std::to_string(perClass[i]) +
                " Programme" + (site_.classes[i].open ? "" : ", geschlossen") + "\n";
    response.body = text;
    return response;
}

// Server

Server::Server(net::io_context& io, Settings settings, Site site)
    : core_(std::make_shared<Core>(io, std::move(settings), std::move(site))) {}

Server::~Server() = default;

std::string Server::listen() {
    return core_->listen();
}

}  // namespace kal::web
