// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ClientRequest.h"
#include "Connection.h"
#include "StreamedReply.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qserver {

// The HTTP exchange on one connection: whose the connection is (without tokens, only the
// user this server runs as is answered), its requests one after the other, each routed and
// answered whole, until a rewrite's streamed reply ends it.
class Session final : public Connection {
public:
    Session(boost::asio::ip::tcp::socket socket, std::shared_ptr<SharedState> shared);
    ~Session() override;

    void start();

private:
    std::shared_ptr<Session> self();

    // Who is asking.
    void checkOwner();
    void ownerKnown(std::optional<uid_t> uid);
    void refuseForeignPeer();

    // Requests and whole answers.
    void readRequest();
    void onRead(boost::beast::error_code ec);
    void handle();
    void respondError(int status, std::string_view type, std::string_view message, bool close,
                      const char* allow = nullptr);
    void respond(int status, std::string body, bool close, const char* allow = nullptr);
    void onResponded(boost::beast::error_code ec, bool close);

    // The rewrite: refused in words, or answered by a streamed reply.
    void rewrite();

    void deadlinePassed() override;
    void clientGone() override;
    void closing() override;

    const ServerContext& m_context;
    std::optional<uid_t> m_peerUid;
    bool m_foreignPeer = false;
    bool m_ownerPending = false;
    bool m_readHeld = false;
    boost::beast::error_code m_heldError;
    unsigned m_peerPort = 0;
    boost::beast::flat_buffer m_buffer;
    std::optional<RequestParser> m_parser;
    boost::beast::http::request<boost::beast::http::string_body> m_request;
    bool m_readingRequest = false;
    std::unique_ptr<StreamedReply> m_reply;
};

} // namespace qserver
