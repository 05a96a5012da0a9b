#pragma once
// The running server: one thread, one io_context, everything asynchronous.
// Plain HTTP goes to route(); a WebSocket at Pws becomes a page of a
// session, and a session is one program process that outlives its page for
// the hold time.
#include <boost/asio/io_context.hpp>
#include <memory>
#include <string>

#include "webserver/options.hpp"
#include "webserver/site.hpp"

namespace kal::web {

class Server {
  public:
    Server(boost::asio::io_context& io, Settings settings, Site site);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; the address pages are served at, with the real port
    // ("http://127.0.0.1:8080/"). Throws Failure when it cannot listen.
    std::string listen();

    class Core;

  private:
    std::shared_ptr<Core> core_;
};

}  // namespace kal::web
