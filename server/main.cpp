// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// quorvel-server: Quorvel's rewrite and version endpoints on the user's own machine, as a
// demo or as a relay to any OpenAI-compatible model.

#include "HttpServer.h"
#include "Log.h"
#include "OpenFiles.h"
#include "Settings.h"
#include "SocketOwner.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <algorithm>
#include <memory>
#include <thread>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>

using namespace qserver;

namespace {

// Relay mode's settings; empty with the reason when the upstream's TLS cannot be set up.
std::optional<RelayConfig> relayConfig(const Settings& settings, std::string* why)
{
    RelayConfig relay;
    relay.address = *UpstreamAddress::parse(settings.upstream, why);
    relay.model = settings.model;
    relay.key = settings.upstreamKey;
    relay.timeoutS = settings.upstreamTimeoutS;
    relay.totalTimeoutS = settings.upstreamTotalTimeoutS;
    if (relay.address.tls || !settings.upstreamCa.empty()) {
        relay.tls = makeTlsContext(settings.upstreamCa, why);
        if (!relay.tls)
            return std::nullopt;
    }
    return relay;
}

// What the server runs with, and last the line that says it is ready.
void logStart(const ParseResult& parsed, const ServerContext& context,
              const boost::asio::ip::tcp::endpoint& endpoint)
{
    const Settings& settings = parsed.settings;
    for (const std::string& note : parsed.notes)
        logLine(note);
    if (!settings.configFile.empty())
        logLine("📄 [Server] Settings read from " + settings.configFile);
    if (context.relay) {
        logLine("🔁 [Server] Relay mode: model \"" + settings.model + "\" at " +
                context.relay->address.display +
                (settings.upstreamKey.empty()
                     ? ", without an upstream key"
                     : ", upstream key from " + settings.upstreamKeySource));
    } else {
        logLine("🎭 [Server] Demo mode: this is a demo, not a model. Rewrites follow the tone with "
                "fixed rules; give --upstream and --model to relay to a real model.");
    }
    if (context.tokens.configured())
        logLine("🔑 [Server] Accepting " + std::to_string(context.tokens.count()) + " token" +
                (context.tokens.count() == 1 ? "" : "s") + " from " + settings.tokensSource);
    else
        logLine("🔑 [Server] No tokens configured: any non-empty token is accepted, on loopback "
                "and only from programs of " +
                userLabel(context.ownUid));
    std::ostringstream where;
    where << "http://"
          << (endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                         : endpoint.address().to_string())
          << ":" << endpoint.port() << settings.basePath;
    logLine("🚀 [Server] quorvel-server " QUORVEL_VERSION " listening on " + where.str());
}

// Runs the context's loop until it stops. Each connection keeps what it throws to itself;
// should anything still reach the loop, the thread says so and serves on.
void serve(boost::asio::io_context& context)
{
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& e) {
            logLine(std::string("❌ [Server] A connection failed: ") + e.what());
        } catch (...) {
            logLine("❌ [Server] A connection failed");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    ParseResult parsed = parseSettings(args, environmentMap());
    switch (parsed.action) {
    case ParseResult::Action::Help:
        std::fputs(parsed.helpText.c_str(), stdout);
        return 0;
    case ParseResult::Action::Version:
        std::puts("quorvel-server " QUORVEL_VERSION);
        return 0;
    case ParseResult::Action::Fail:
        std::fprintf(stderr, "quorvel-server: %s\n", parsed.error.c_str());
        return 2;
    case ParseResult::Action::Run:
        break;
    }
    const Settings& settings = parsed.settings;

    ServerContext context(settings);
    if (settings.relay()) {
        std::string why;
        context.relay = relayConfig(settings, &why);
        if (!context.relay) {
            std::fprintf(stderr, "quorvel-server: %s\n", why.c_str());
            return 2;
        }
    }

    // One I/O context per thread; each serves whole connections, one thread at a time.
    const unsigned threads = settings.threads > 0
                                 ? unsigned(settings.threads)
                                 : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
    std::vector<boost::asio::io_context*> workers;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> guards;
    for (unsigned i = 0; i < threads; ++i) {
        contexts.push_back(std::make_unique<boost::asio::io_context>(1));
        workers.push_back(contexts.back().get());
        guards.push_back(boost::asio::make_work_guard(*contexts.back()));
    }
    // Every connection holds a descriptor (two in relay mode): as many as the system lets this
    // process have, and a limit of connections below that, so one more always finds one.
    context.openFileLimit = raiseOpenFileLimit();
    context.maxConnections =
        connectionCap(context.openFileLimit, context.relay.has_value(), threads);

    boost::asio::io_context& io = *contexts.front();
    HttpServer server(context, io, workers);
    std::string error;
    if (!server.listen(&error)) {
        std::fprintf(stderr, "quorvel-server: %s\n", error.c_str());
        return 1;
    }
    logStart(parsed, context, server.endpoint());

    boost::asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) {
        logLine("👋 [Server] Stopping");
        server.stop();
        for (auto& c : contexts)
            c->stop();
    });
    std::vector<std::thread> pool;
    for (unsigned i = 1; i < threads; ++i)
        pool.emplace_back([&contexts, i] { serve(*contexts[i]); });
    serve(io);
    for (auto& t : pool)
        t.join();
    return 0;
}
