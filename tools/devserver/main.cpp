// orivel-devserver: the development back end of the Orivel AI desktop client.
//   orivel-devserver --port N [--data DIR] [--scripts DIR] [--delay-scale F]
#include "app.h"
#include "http_util.h"
#include "router.h"

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>

#ifndef ORIVEL_DEVSERVER_SCRIPTS
#define ORIVEL_DEVSERVER_SCRIPTS "scripts"
#endif

namespace {

using namespace devserver;

[[noreturn]] void usage(const std::string& problem)
{
    std::cerr << "orivel-devserver: " << problem << "\n"
              << "usage: orivel-devserver --port N [--data DIR] [--scripts DIR] [--delay-scale F] [--show-network]\n";
    std::exit(2);
}

Options parseArgs(int argc, char** argv)
{
    Options o;
    o.scriptsDir = ORIVEL_DEVSERVER_SCRIPTS;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usage(arg + " needs a value");
            return argv[++i];
        };
        try {
            if (arg == "--port") {
                o.port = std::stoi(value());
                if (o.port < 0 || o.port > 65535)
                    usage("--port must be between 0 and 65535");
            } else if (arg == "--data") {
                o.dataDir = value();
            } else if (arg == "--scripts") {
                o.scriptsDir = value();
            } else if (arg == "--delay-scale") {
                o.delayScale = std::stod(value());
                if (!(o.delayScale >= 0))
                    usage("--delay-scale must not be negative");
            } else if (arg == "--show-network") {
                o.showNetwork = true;
            } else if (arg == "--help" || arg == "-h") {
                usage("help");
            } else {
                usage("unknown argument " + arg);
            }
        } catch (const std::logic_error&) {
            usage("bad value for " + arg);
        }
    }
    return o;
}

void line(const std::string& text)
{
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options = parseArgs(argc, argv);
    if (!options.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.dataDir, ec);
        if (ec)
            usage("cannot create " + options.dataDir.string() + ": " + ec.message());
    }

    // Every thread started from here on inherits the blocked signals; one thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    App app(std::move(options));
    Router main, dev;
    addAuthRoutes(main);
    addDataRoutes(main);
    addThreadRoutes(main);
    addRunRoutes(main);
    addAccountRoutes(main);
    addHelpRoutes(main);
    addMemoryRoutes(main);
    addInboxRoutes(main);
    addBrowserSessionRoutes(main);
    addFeedRoutes(main);
    addDashboardRoutes(main);
    addActivityRoutes(main);
    addLearningRoutes(main);
    addConnectorRoutes(main);
    addComputerRoutes(main);
    addComputerDevRoutes(dev);
    addNetworkRoutes(main);
    addNetworkDevRoutes(dev);
    addMediaRoutes(main);
    addDevRoutes(dev);
    addRunDevRoutes(dev);
    addFeedDevRoutes(dev);
    addDashboardDevRoutes(dev);
    addPanelRoutes(main);
    addPanelDevRoutes(dev);
    addBankingRoutes(main);
    addBankingDevRoutes(dev);
    addBrowserSessionDevRoutes(dev);
    addAuthDevRoutes(dev);
    addSecurityRoutes(main);
    addSecurityDevRoutes(dev);
    addDataDevRoutes(dev);
    addNetworkCampaignRoutes(main);
    addNetworkCampaignDevRoutes(dev);

    httplib::Server svr;
    // Streams hold a worker each while they last; the client's tests also fire 50 requests at once.
    svr.new_task_queue = [] { return new httplib::ThreadPool(128); };
    svr.set_tcp_nodelay(true);
    // The library closes a kept-alive connection after five requests by default; a client then
    // pays a new connection (and a resent request) every few calls, which no real back end does.
    svr.set_keep_alive_max_count(100'000);
    svr.set_keep_alive_timeout(60);
    // Qt asks for "zstd, br, gzip, deflate", and the library would answer with brotli at its
    // highest quality: ~0.6 ms for every small JSON reply, seconds for a picture of a few MB.
    // Replies are gzip-compressed instead when the client takes gzip (as a real back end's
    // usually are), otherwise sent as they are.
    svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The library's request object itself is not const; only its view here is.
        auto& headers = const_cast<httplib::Request&>(req).headers;
        const auto [from, to] = headers.equal_range("Accept-Encoding");
        const bool gzip =
            std::any_of(from, to, [](const auto& h) { return h.second.find("gzip") != std::string::npos; });
        headers.erase(from, to);
        if (gzip)
            headers.emplace("Accept-Encoding", "gzip");
        return httplib::Server::HandlerResponse::Unhandled;
    });
    svr.set_payload_max_length(64u << 20);
    int listenSocket = -1;
    svr.set_socket_options([&listenSocket](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket = sock;
    });
    const auto handler = [&app, &main, &dev](const httplib::Request& req, httplib::Response& res) {
        handleRequest(app, main, dev, req, res);
    };
    // Requests that may carry a body read it here: the library refuses a POST that has neither
    // a length nor chunks, which is simply a request without a body.
    const auto withBody = [&app, &main, &dev](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& reader) {
        httplib::Request full = req;
        const bool hasBody = req.has_header("Content-Length") ||
                             req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
        if (hasBody) {
            // A body past the path's limit is refused before any of it is kept: by its declared
            // length, or once a chunked one has grown past it. The rest is read and dropped, so
            // that the client still gets the answer on its connection.
            const BodyLimit limit = bodyLimitFor(splitTarget(req.target).path);
            const auto declared = std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10);
            size_t received = 0;
            bool tooLarge = req.has_header("Content-Length") && declared > limit.bytes;
            const auto keep = [&](size_t length) {
                received += length;
                tooLarge = tooLarge || received > limit.bytes;
                return !tooLarge;
            };
            bool ok = false;
            if (req.is_multipart_form_data()) {
                std::vector<httplib::MultipartFormData> parts;
                ok = reader(
                    [&](const httplib::MultipartFormData& part) {
                        if (tooLarge)
                            return true;
                        parts.push_back(part);
                        // The uploaded file is most of the body: room for it at once, so that
                        // growing it never holds two copies.
                        if (part.name == "file" && parts.size() == 1)
                            parts.back().content.reserve(declared);
                        return true;
                    },
                    [&](const char* data, size_t length) {
                        if (keep(length) && !parts.empty())
                            parts.back().content.append(data, length);
                        return true;
                    });
                if (!tooLarge)
                    for (auto& part : parts)
                        full.files.emplace(part.name, std::move(part));
            } else {
                ok = reader([&](const char* data, size_t length) {
                    if (keep(length))
                        full.body.append(data, length);
                    return true;
                });
            }
            if (tooLarge || res.status == 413)
                return replyDetail(res, 413, limit.detail);
            if (!ok)
                return replyDetail(res, 400, "Could not read the request body");
        }
        handleRequest(app, main, dev, full, res);
    };
    const std::string any = R"([\s\S]*)";
    svr.Get(any, handler);
    svr.Post(any, withBody);
    svr.Put(any, withBody);
    svr.Patch(any, withBody);
    svr.Delete(any, withBody);
    svr.Delete(any, handler);
    svr.Options(any, handler);
    svr.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        replyDetail(res, 500, "Internal error");
    });

    int port = app.options.port;
    if (port == 0)
        port = svr.bind_to_any_port("127.0.0.1");
    else if (!svr.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::cerr << "orivel-devserver: cannot listen on 127.0.0.1:" << app.options.port << "\n";
        return 1;
    }
    // The library listens with a tiny backlog; a burst of connections must not be turned away.
    if (listenSocket >= 0)
        ::listen(listenSocket, 512);
    {
        std::lock_guard lock(app.mu);
        app.port = port;
    }

    std::thread([&app, &svr, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        {
            std::lock_guard lock(app.mu);
            app.stopping = true;
            app.changed.notify_all();
        }
        svr.stop();
    }).detach();

    const Credentials& c = app.creds;
    line("orivel-devserver listening on " + app.baseUrl());
    line("demo account: identifier=" + c.demoEmail + " code=" + c.demoCode + " password=" + c.demoPassword);
    line("two-step account: identifier=" + c.twoStepEmail + " password=" + c.twoStepPassword +
         " code=" + c.twoStepCode);
    line("password account: identifier=" + c.passwordEmail + " password=" + c.demoPassword + " code=" + c.demoCode);
    line(std::string("phone verification code: ") + kPhoneCode);
    line(std::string("e-mail change code: ") + kEmailChangeCode);
    line("READY port=" + std::to_string(port));

    svr.listen_after_bind();
    app.shutdown();
    return 0;
}
