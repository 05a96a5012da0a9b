// kalviren-web: the program in a browser page, one program process per pupil.
#include <signal.h>
#include <sodium.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "platform/window/font.hpp"
#include "webserver/config_file.hpp"
#include "webserver/options.hpp"
#include "webserver/server.hpp"
#include "webserver/site.hpp"
#include "webserver/teacher/teacher_page.hpp"

namespace {

// Flushing stdout first keeps the two streams in order when both go to the same place.
void say(const std::string& text) {
    std::string line = std::string(kal::web::kProgramName) + ": " + text + "\n";
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kal::web;
    // A page that went away is a failed write, not the server's end.
    signal(SIGPIPE, SIG_IGN);
    Settings settings;
    try {
        settings = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        say(e.what());
        say("Hilfe: kalviren-web --help");
        return kExitUsage;
    } catch (const ConfigError& e) {
        say(e.what());
        return kExitUsage;
    } catch (const Failure& e) {
        say(e.what());
        return kExitFailure;
    }
    if (settings.help) {
        std::fputs(kHelpText, stdout);
        return kExitOk;
    }
    // Has to come before the server opens sessions, because their tokens are drawn with libsodium.
    if (sodium_init() < 0) {
        say("libsodium lässt sich nicht einrichten");
        return kExitFailure;
    }
    // The handler below holds this by reference, so it is declared before the server, which then
    // is destroyed first.
    TeacherSessions teachers;
    Site site;
    // A copy, taken while `settings` is still whole: it is moved into the server further down.
    site.classes = settings.classes;
    site.classPages["lehrer"] = [&teachers](const Request& request, const ClassSetting& klass) {
        return handleTeacher(request, {klass.name, klass.prefix(), klass.directory}, teachers);
    };
    std::string error;
    if (!loadSite(pageFolder(), kal::platform::kDefaultFontPath, site, error)) {
        say(error);
        return kExitFailure;
    }
    boost::asio::io_context io;
    Server server(io, std::move(settings), std::move(site));
    try {
        // The address shows the port really bound, which matters when port 0 was asked for.
        std::string address = server.listen();
        std::cout << kProgramName << ": " << address << std::endl;
    } catch (const Failure& e) {
        say(e.what());
        return kExitFailure;
    }
    // Blocks until the server stops the context, which it does after a drain once its last program
    // has ended and the final notices have had their moment.
    io.run();
    return kExitOk;
}
