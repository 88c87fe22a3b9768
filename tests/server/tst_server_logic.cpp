// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// quorvel-server's logic that the HTTP tests cannot reach precisely: where each setting comes
// from, the token comparison, the upstream's address and stream parsing, and the words of
// upstream failures, and whose socket a connection is.

#include "ClientRequest.h"
#include "Demo.h"
#include "Log.h"
#include "Protocol.h"
#include "Relay.h"
#include "Settings.h"
#include "SocketOwner.h"
#include "TokenCheck.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace qserver;

using Env = std::map<std::string, std::string>;
using tcp = boost::asio::ip::tcp;

namespace {

tcp::endpoint endpointOf(const char* address, unsigned short port)
{
    return {boost::asio::ip::make_address(address), port};
}

// Socket tables as a little-endian kernel writes them. The server listens on 127.0.0.1:47631
// (BA0F) as uid 1000; each client's row is followed or preceded by the server's own side of
// the same connection, which carries the server's uid and must not be taken for the client.
const QByteArray fakeTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
    "inode\n"
    "   0: 0100007F:BA0F 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 "
    "101 1 0000000000000000 100 0 0 10 0\n"
    "   1: 00000000:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        0 "
    "102 1 0000000000000000 100 0 0 10 0\n"
    "   2: 0100007F:BA0F 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 "
    "103 1 0000000000000000 20 4 30 10 -1\n"
    "   3: 0100007F:D431 0100007F:BA0F 01 00000000:00000000 00:00000000 00000000 65534        0 "
    "104 1 0000000000000000 20 4 30 10 -1\n"
    "   4: 0100007F:D432 0100007F:BA0F 06 00000000:00000000 03:00001770 00000000     0        0 "
    "0 3 0000000000000000\n"
    "   5: this line is not a socket\n"
    "   6: 0100007F:D435 0100007F:BA0F 05 00000000:00000000 00:00000000 00000000  1004        0 "
    "105 1 0000000000000000 20 4 30 10 -1\n";
const QByteArray fakeTcp6 =
    "  sl  local_address                         remote_address                        st "
    "tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:BA0F 00000000000000000000000001000000:D433 01 "
    "00000000:00000000 00:00000000 00000000  1000        0 201 1 0000000000000000 20 4 30 10 "
    "-1\n"
    "   1: 00000000000000000000000001000000:D433 00000000000000000000000001000000:BA0F 01 "
    "00000000:00000000 00:00000000 00000000  1001        0 202 1 0000000000000000 20 4 30 10 "
    "-1\n"
    "   2: 0000000000000000FFFF00000100007F:D434 0000000000000000FFFF00000100007F:BA0F 01 "
    "00000000:00000000 00:00000000 00000000  1002        0 203 1 0000000000000000 20 4 30 10 "
    "-1\n";

} // namespace
using Args = std::vector<std::string>;

Q_DECLARE_METATYPE(Args)
Q_DECLARE_METATYPE(Env)

class TestServerLogic : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

    std::string writeFile(const char* name, const QByteArray& content)
    {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(content);
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return f.fileName().toStdString();
    }

private Q_SLOTS:
    // A flag wins over the environment, which wins over the config file, which wins over the
    // default.
    void settingPrecedence_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<Env>("env");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("basePath");
        QTest::newRow("defaults") << Args{} << Env{} << QByteArray() << 47631 << "/v1";
        QTest::newRow("config file")
            << Args{} << Env{} << QByteArray("port = 5000\nbase_path = api/\n") << 5000 << "/api";
        QTest::newRow("environment over config") << Args{} << Env{{"QUORVEL_SERVER_PORT", "6000"}}
                                                 << QByteArray("port = 5000\n") << 6000 << "/v1";
        QTest::newRow("flag over environment")
            << Args{"--port=7000", "--base-path", "/"} << Env{{"QUORVEL_SERVER_PORT", "6000"}}
            << QByteArray("port = 5000\n") << 7000 << "";
    }
    void settingPrecedence()
    {
        QFETCH(Args, args);
        QFETCH(Env, env);
        QFETCH(QByteArray, config);
        QFETCH(int, port);
        QFETCH(QString, basePath);
        QTemporaryDir home;
        if (!config.isEmpty()) {
            QDir().mkpath(home.filePath(QStringLiteral("quorvel")));
            QFile f(home.filePath(QStringLiteral("quorvel/server.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(config);
        }
        env["XDG_CONFIG_HOME"] = home.path().toStdString();
        const ParseResult r = parseSettings(args, env);
        QVERIFY2(r.action == ParseResult::Action::Run, r.error.c_str());
        QCOMPARE(int(r.settings.port), port);
        QCOMPARE(QString::fromStdString(r.settings.basePath), basePath);
    }

    void settingErrors_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<Env>("env");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown flag")
            << Args{"--prot", "1"} << Env{} << QByteArray() << "unknown option --prot";
        QTest::newRow("flag without value")
            << Args{"--port"} << Env{} << QByteArray() << "--port needs a value";
        QTest::newRow("port out of range")
            << Args{"--port", "70000"} << Env{} << QByteArray() << "from 0 to 65535";
        QTest::newRow("unknown config key") << Args{} << Env{} << QByteArray("# x\nprot = 1\n")
                                            << "server.conf:2: unknown setting 'prot'";
        QTest::newRow("no key in the config file")
            << Args{} << Env{} << QByteArray("upstream_key = sk\n")
            << "unknown setting 'upstream_key'";
        QTest::newRow("named config file missing")
            << Args{"--config", "/nonexistent/server.conf"} << Env{} << QByteArray()
            << "cannot read the config file";
        QTest::newRow("tokens twice")
            << Args{} << Env{{"QUORVEL_SERVER_TOKENS", "a"}, {"QUORVEL_SERVER_TOKENS_FILE", "/x"}}
            << QByteArray() << "not both";
        QTest::newRow("key twice")
            << Args{} << Env{{"QUORVEL_UPSTREAM_KEY", "a"}, {"QUORVEL_UPSTREAM_KEY_FILE", "/x"}}
            << QByteArray() << "not both";
        QTest::newRow("token on the command line")
            << Args{"--token=abc"} << Env{} << QByteArray() << "not taken on the command line";
        QTest::newRow("IPv6 wildcard without tokens")
            << Args{"--address", "::"} << Env{} << QByteArray()
            << "refusing to listen on :: without tokens";
    }
    void settingErrors()
    {
        QFETCH(Args, args);
        QFETCH(Env, env);
        QFETCH(QByteArray, config);
        QFETCH(QString, error);
        QTemporaryDir home;
        if (!config.isEmpty()) {
            QDir().mkpath(home.filePath(QStringLiteral("quorvel")));
            QFile f(home.filePath(QStringLiteral("quorvel/server.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(config);
        }
        env["XDG_CONFIG_HOME"] = home.path().toStdString();
        const ParseResult r = parseSettings(args, env);
        QCOMPARE(int(r.action), int(ParseResult::Action::Fail));
        QVERIFY2(QString::fromStdString(r.error).contains(error), r.error.c_str());
        QVERIFY(r.error.find("abc") == std::string::npos);
    }

    // Tokens and the key each come from a file or a variable, by the one precedence of their
    // pair: the flag's file over both variables, either variable over the config's file.
    void secretSources_data()
    {
        QTest::addColumn<Args>("args");
        QTest::addColumn<Env>("env");
        QTest::addColumn<bool>("config"); // tokens_file and upstream_key_file in the config file
        QTest::addColumn<QString>("tokensSource");
        QTest::addColumn<QString>("keySource");
        const std::string tokens = writeFile("pair-tokens", "tok-1\n");
        const std::string key = writeFile("pair-key", "sk-1\n");
        const QString tokensFile = QStringLiteral("the file ") + QString::fromStdString(tokens);
        const QString keyFile = QStringLiteral("the file ") + QString::fromStdString(key);
        QTest::newRow("the config's files") << Args{} << Env{} << true << tokensFile << keyFile;
        QTest::newRow("variables over the config's files")
            << Args{} << Env{{"QUORVEL_SERVER_TOKENS", "a b"}, {"QUORVEL_UPSTREAM_KEY", "sk-e"}}
            << true << "QUORVEL_SERVER_TOKENS"
            << "QUORVEL_UPSTREAM_KEY";
        QTest::newRow("the flags' files over both variables")
            << Args{"--tokens-file", tokens, "--upstream-key-file", key}
            << Env{{"QUORVEL_SERVER_TOKENS", "a"},
                   {"QUORVEL_SERVER_TOKENS_FILE", "/x"},
                   {"QUORVEL_UPSTREAM_KEY", "sk-e"},
                   {"QUORVEL_UPSTREAM_KEY_FILE", "/x"}}
            << false << tokensFile << keyFile;
        QTest::newRow("the variables' files")
            << Args{}
            << Env{{"QUORVEL_SERVER_TOKENS_FILE", tokens}, {"QUORVEL_UPSTREAM_KEY_FILE", key}}
            << false << tokensFile << keyFile;
    }
    void secretSources()
    {
        QFETCH(Args, args);
        QFETCH(Env, env);
        QFETCH(bool, config);
        QFETCH(QString, tokensSource);
        QFETCH(QString, keySource);
        QTemporaryDir home;
        if (config) {
            QDir().mkpath(home.filePath(QStringLiteral("quorvel")));
            QFile f(home.filePath(QStringLiteral("quorvel/server.conf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("tokens_file = ") +
                    dir.filePath(QStringLiteral("pair-tokens")).toUtf8() +
                    "\nupstream_key_file = " + dir.filePath(QStringLiteral("pair-key")).toUtf8() +
                    "\n");
        }
        env["XDG_CONFIG_HOME"] = home.path().toStdString();
        const ParseResult r = parseSettings(args, env);
        QVERIFY2(r.action == ParseResult::Action::Run, r.error.c_str());
        QCOMPARE(QString::fromStdString(r.settings.tokensSource), tokensSource);
        QCOMPARE(QString::fromStdString(r.settings.upstreamKeySource), keySource);
    }

    // Tokens and the key come from files or the environment, trimmed; they are not echoed.
    void secretsFromFilesAndEnvironment()
    {
        const std::string tokens = writeFile("tokens", "# comment\n  tok-1  \n\ntok-2\n");
        const std::string keyFile = writeFile("key", "sk-from-file\n");
        ParseResult r = parseSettings(
            {"--tokens-file", tokens, "--upstream", "https://example.org/v1", "--model", "m"},
            {{"QUORVEL_UPSTREAM_KEY_FILE", keyFile}, {"HOME", "/nonexistent"}});
        QVERIFY2(r.action == ParseResult::Action::Run, r.error.c_str());
        QVERIFY(r.settings.tokens == (std::vector<std::string>{"tok-1", "tok-2"}));
        QVERIFY(r.settings.upstreamKey == "sk-from-file");
        for (const std::string& note : r.notes)
            QVERIFY(note.find("sk-from-file") == std::string::npos);

        r = parseSettings({}, {{"QUORVEL_SERVER_TOKENS", "a, b\tc"},
                               {"QUORVEL_UPSTREAM_KEY", " sk-env \n"},
                               {"HOME", "/nonexistent"}});
        QVERIFY(r.settings.tokens == (std::vector<std::string>{"a", "b", "c"}));
        QVERIFY(r.settings.upstreamKey == "sk-env");

        // A key file others can read is used, with a warning.
        QFile::setPermissions(QString::fromStdString(keyFile),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        r = parseSettings({"--upstream-key-file", keyFile}, {{"HOME", "/nonexistent"}});
        QVERIFY(r.action == ParseResult::Action::Run);
        QVERIFY(!r.notes.empty() &&
                r.notes.front().find("can be read by other users") != std::string::npos);
    }

    void tokenCheck_data()
    {
        QTest::addColumn<QStringList>("configured");
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("accepted");
        const QStringList two{QStringLiteral("tok-a"), QStringLiteral("tok-b")};
        QTest::newRow("right") << two << "Bearer tok-b" << true;
        QTest::newRow("scheme in any case") << two << "BEARER tok-a" << true;
        QTest::newRow("wrong") << two << "Bearer tok-c" << false;
        QTest::newRow("longer") << two << "Bearer tok-aa" << false;
        QTest::newRow("shorter") << two << "Bearer tok-" << false;
        QTest::newRow("another scheme") << two << "Basic tok-a" << false;
        QTest::newRow("no scheme") << two << "tok-a" << false;
        QTest::newRow("empty after the scheme") << two << "Bearer " << false;
        QTest::newRow("none configured, any") << QStringList() << "Bearer x" << true;
        QTest::newRow("none configured, empty") << QStringList() << "Bearer  " << false;
        QTest::newRow("none configured, no header") << QStringList() << "" << false;
    }
    void tokenCheck()
    {
        QFETCH(QStringList, configured);
        QFETCH(QString, header);
        QFETCH(bool, accepted);
        std::vector<std::string> tokens;
        for (const QString& t : configured)
            tokens.push_back(t.toStdString());
        const TokenCheck check(tokens);
        const std::string h = header.toStdString();
        QCOMPARE(check.accepts(bearerToken(h)), accepted);
    }

    void upstreamAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("hostHeader");
        QTest::addColumn<QString>("target");
        QTest::newRow("Ollama") << "http://127.0.0.1:11434/v1" << false << "127.0.0.1:11434"
                                << "/v1/chat/completions";
        QTest::newRow("trailing slash") << "http://localhost:8080/v1/" << false << "localhost:8080"
                                        << "/v1/chat/completions";
        QTest::newRow("no path") << "http://localhost:8080" << false << "localhost:8080"
                                 << "/chat/completions";
        QTest::newRow("https, default port")
            << "https://api.example.org/v1" << true << "api.example.org"
            << "/v1/chat/completions";
        QTest::newRow("IPv6") << "http://[::1]:8000/v1" << false << "[::1]:8000"
                              << "/v1/chat/completions";
    }
    void upstreamAddress()
    {
        QFETCH(QString, url);
        QFETCH(bool, tls);
        QFETCH(QString, hostHeader);
        QFETCH(QString, target);
        std::string why;
        const auto a = UpstreamAddress::parse(url.toStdString(), &why);
        QVERIFY2(a, why.c_str());
        QCOMPARE(a->tls, tls);
        QCOMPARE(QString::fromStdString(a->hostHeader()), hostHeader);
        QCOMPARE(QString::fromStdString(a->target()), target);
    }

    // The upstream's stream: payloads of data lines, whatever the line ends and read cuts;
    // a line that grows past the bound, in one read or across many, ends the stream.
    void sseLines_data()
    {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("payloads");
        QTest::addColumn<int>("result"); // SseLines::Fed of the last read
        const int going = int(SseLines::Fed::Going);
        const int tooLong = int(SseLines::Fed::LineTooLong);
        QTest::newRow("one event per read")
            << QStringList{"data: {\"a\":1}\n\n", "data: [DONE]\n\n"}
            << QStringList{"{\"a\":1}", "[DONE]"} << going;
        QTest::newRow("CR LF") << QStringList{"data: x\r\n\r\ndata: y\r\n\r\n"}
                               << QStringList{"x", "y"} << going;
        QTest::newRow("no blank after the colon")
            << QStringList{"data:x\n\n"} << QStringList{"x"} << going;
        QTest::newRow("a line cut across reads")
            << QStringList{"da", "ta: {\"b\"", ":2}\n", "\n"} << QStringList{"{\"b\":2}"} << going;
        QTest::newRow("comments and other fields")
            << QStringList{": ping\n\nevent: message\nid: 3\ndata: z\n\n"} << QStringList{"z"}
            << going;
        QTest::newRow("an unfinished line waits")
            << QStringList{"data: a\n\ndata: b"} << QStringList{"a"} << going;
        QTest::newRow("a line at the bound")
            << QStringList{"data: 0123456789", "\n"} << QStringList{"0123456789"} << going;
        QTest::newRow("a line past the bound, across reads")
            << QStringList{"data: a\n", "data: 01234", "567890"} << QStringList{"a"} << tooLong;
        QTest::newRow("a line past the bound, in one read")
            << QStringList{"data: 01234567890\ndata: b\n"} << QStringList() << tooLong;
    }
    void sseLines()
    {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, payloads);
        QFETCH(int, result);
        SseLines lines(16);
        QStringList got;
        SseLines::Fed fed = SseLines::Fed::Going;
        for (const QString& r : reads)
            fed = lines.feed(r.toStdString(), [&](std::string_view p) {
                got << QString::fromUtf8(p.data(), qsizetype(p.size()));
                return true;
            });
        QCOMPARE(got, payloads);
        QCOMPARE(int(fed), result);
    }

    void upstreamStatusMessages_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        const QString who = QStringLiteral("The upstream at http://127.0.0.1:11434/v1");
        QTest::newRow("refused key, its message withheld")
            << 401 << "Unauthorized"
            << QByteArray(R"({"error":{"message":"Incorrect API key provided: sk-abc***xyz"}})")
            << who + " refused quorvel-server's upstream key (HTTP 401). Check the key given to "
                     "quorvel-server "
                     "(QUORVEL_UPSTREAM_KEY or --upstream-key-file).";
        QTest::newRow("unknown model, OpenAI's shape")
            << 404 << "Not Found"
            << QByteArray(
                   R"({"error":{"message":"The model `m` does not exist","code":"model_not_found"}})")
            << who + " does not know the model \"m\" or has no chat endpoint there (HTTP 404): The "
                     "model `m` does not exist";
        QTest::newRow("vLLM's shape")
            << 400 << "Bad Request" << QByteArray(R"({"object":"error","message":"too long"})")
            << who + " answered HTTP 400 Bad Request: too long";
        QTest::newRow("an error string")
            << 500 << "" << QByteArray(R"({"error":"boom"})") << who + " answered HTTP 500: boom";
        QTest::newRow("FastAPI's detail")
            << 422 << "Unprocessable Entity" << QByteArray(R"({"detail":"bad field"})")
            << who + " answered HTTP 422 Unprocessable Entity: bad field";
        QTest::newRow("an HTML page")
            << 503 << "Service Unavailable" << QByteArray("<html><p>down</p></html>")
            << who + " answered HTTP 503 Service Unavailable.";
        QTest::newRow("long plain text is cut")
            << 500 << "" << QByteArray(400, 'x')
            << who + " answered HTTP 500: " + QString(300, QLatin1Char('x')) + QStringLiteral("…");
    }
    void upstreamStatusMessages()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        std::string why;
        const auto a = UpstreamAddress::parse("http://127.0.0.1:11434/v1", &why);
        QCOMPARE(QString::fromStdString(upstreamStatusMessage(*a, "m", status, reason.toStdString(),
                                                              body.toStdString())),
                 message);
    }

    void rewriteRequestText_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("text");
        QTest::newRow("the app's prompt line goes") << "Rewrite this in my voice:\n\nhello"
                                                    << "hello";
        QTest::newRow("only once") << "Rewrite this in my voice:\n\nRewrite this in my voice:\n\nx"
                                   << "Rewrite this in my voice:\n\nx";
        QTest::newRow("empty text") << "Rewrite this in my voice:\n\n"
                                    << "";
        QTest::newRow("without the prompt line, all of it") << "just this"
                                                            << "just this";
        QTest::newRow("untrimmed") << "Rewrite this in my voice:\n\n  spaced \n"
                                   << "  spaced \n";
    }
    void rewriteRequestText()
    {
        QFETCH(QString, content);
        QFETCH(QString, text);
        const QJsonObject body{
            {QStringLiteral("stream"), true},
            {QStringLiteral("examples"), QJsonArray{}},
            {QStringLiteral("tone"), QStringLiteral("warm")},
            {QStringLiteral("messages"),
             QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                                    {QStringLiteral("content"), content}}}}};
        const auto parsed = parseRewriteRequest(QJsonDocument(body).toJson().toStdString());
        QVERIFY(std::holds_alternative<RewriteRequest>(parsed));
        QCOMPARE(std::get<RewriteRequest>(parsed).text, text);
    }

    // The streamed pieces put back together are the rewrite, blanks and line breaks included.
    void streamPiecesRebuildTheText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << "one two  three";
        QTest::newRow("leading and trailing blanks") << "  one two \n";
        QTest::newRow("lines") << "first line\n\nsecond line";
        QTest::newRow("only blanks") << "   ";
        QTest::newRow("empty") << "";
    }
    void streamPiecesRebuildTheText()
    {
        QFETCH(QString, text);
        const QStringList pieces = streamPieces(text);
        QCOMPARE(pieces.join(QString()), text);
        for (const QString& p : pieces)
            QVERIFY(!p.isEmpty());
    }

    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("none (HTTP/1.0)") << "" << true;
        QTest::newRow("127.0.0.1:47631") << "127.0.0.1:47631" << true;
        QTest::newRow("127.1.2.3") << "127.1.2.3" << true;
        QTest::newRow("LOCALHOST:80") << "LOCALHOST:80" << true;
        QTest::newRow("[::1]:47631") << "[::1]:47631" << true;
        QTest::newRow("[::1]") << "[::1]" << true;
        QTest::newRow("a name") << "rebound.example" << false;
        QTest::newRow("localhost as a subdomain") << "localhost.rebound.example" << false;
        QTest::newRow("another address") << "192.168.1.5:47631" << false;
        QTest::newRow("another IPv6 address") << "[fe80::1]:47631" << false;
        QTest::newRow("a broken bracket") << "[::1" << false;
        QTest::newRow("junk after the bracket") << "[::1]x" << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(isLoopbackHost(host.toStdString()), loopback);
    }

    // The owner of a client's socket, from a fake table: the client's own row, never the
    // server's side of the same connection, a closed one or a listener.
    void connectionOwnerFromTables_data()
    {
        QTest::addColumn<QString>("client"); // the client's address and port, as the server sees it
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("owner"); // -1: not known
        QTest::newRow("IPv4") << "127.0.0.1:54321"
                              << "127.0.0.1:47631" << 65534;
        QTest::newRow("IPv6") << "::1:54323"
                              << "::1:47631" << 1001;
        QTest::newRow("an IPv6 socket to the mapped IPv4 address")
            << "::ffff:127.0.0.1:54324"
            << "::ffff:127.0.0.1:47631" << 1002;
        QTest::newRow("an IPv4 socket seen through a dual-stack one")
            << "::ffff:127.0.0.1:54321"
            << "::ffff:127.0.0.1:47631" << 65534;
        QTest::newRow("only a time-wait row, which names no user") << "127.0.0.1:54322"
                                                                   << "127.0.0.1:47631" << -1;
        QTest::newRow("a client that is closing") << "127.0.0.1:54325"
                                                  << "127.0.0.1:47631" << 1004;
        QTest::newRow("not listed") << "127.0.0.1:54399"
                                    << "127.0.0.1:47631" << -1;
        QTest::newRow("the right port to another server") << "127.0.0.1:54321"
                                                          << "127.0.0.1:47632" << -1;
    }
    void connectionOwnerFromTables()
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the fake tables are written as a little-endian kernel writes them");
        QFETCH(QString, client);
        QFETCH(QString, server);
        QFETCH(int, owner);
        QTemporaryDir proc;
        for (const auto& [name, content] : {std::pair{"tcp", fakeTcp}, {"tcp6", fakeTcp6}}) {
            QFile f(proc.filePath(QLatin1String(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        auto endpoint = [](const QString& text) {
            const auto colon = text.lastIndexOf(QLatin1Char(':'));
            return endpointOf(text.left(colon).toLatin1().constData(),
                              text.mid(colon + 1).toUShort());
        };
        const auto found =
            connectionOwner(endpoint(client), endpoint(server), proc.path().toStdString());
        QCOMPARE(found ? int(*found) : -1, owner);
    }

    void listenerOwnerFromTables_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("owner");
        QTest::newRow("the same address") << "127.0.0.1" << 47631 << 1000;
        QTest::newRow("a wildcard listener") << "127.0.0.1" << 8080 << 1003;
        QTest::newRow("binding the wildcard") << "0.0.0.0" << 47631 << 1000;
        QTest::newRow("another loopback address") << "127.0.0.2" << 47631 << -1;
        QTest::newRow("a port only clients use") << "127.0.0.1" << 54321 << -1;
    }
    void listenerOwnerFromTables()
    {
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            QSKIP("the fake tables are written as a little-endian kernel writes them");
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(int, owner);
        QTemporaryDir proc;
        QFile f(proc.filePath(QStringLiteral("tcp")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(fakeTcp);
        f.close();
        const auto found = listenerOwner(
            endpointOf(address.toLatin1().constData(), static_cast<unsigned short>(port)),
            proc.path().toStdString());
        QCOMPARE(found ? int(*found) : -1, owner);
    }

    // A connection made here is this user's, as the kernel says when asked for the one
    // connection and as its tables say; a listener at the address asked for is no connection.
    void ownerOfARealConnection_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("connect");
        QTest::newRow("IPv4") << "127.0.0.1"
                              << "127.0.0.1";
        QTest::newRow("IPv6") << "::1"
                              << "::1";
        QTest::newRow("IPv4 through a dual-stack listener") << "any"
                                                            << "127.0.0.1";
    }
    void ownerOfARealConnection()
    {
        QFETCH(QString, listen);
        QFETCH(QString, connect);
        QTcpServer listener;
        const bool dualStack = listen == QLatin1String("any");
        if (!listener.listen(dualStack ? QHostAddress(QHostAddress::Any) : QHostAddress(listen)))
            QSKIP("no such address here");
        QTcpSocket client;
        client.connectToHost(QHostAddress(connect), listener.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY(listener.hasPendingConnections());
        // As the server sees the connection.
        std::unique_ptr<QTcpSocket> accepted(listener.nextPendingConnection());
        const auto clientEnd = endpointOf(accepted->peerAddress().toString().toLatin1().constData(),
                                          accepted->peerPort());
        const auto serverEnd = endpointOf(
            accepted->localAddress().toString().toLatin1().constData(), accepted->localPort());
        const auto fromTables = connectionOwner(clientEnd, serverEnd);
        QVERIFY(fromTables);
        QCOMPARE(*fromTables, ::geteuid());
        if (!dualStack) {
            const auto listening = listenerOwner(serverEnd);
            QVERIFY(listening);
            QCOMPARE(*listening, ::geteuid());
        }
        const KernelAnswer kernel = askKernelForOwner(clientEnd, serverEnd);
        if (!kernel.answered)
            QSKIP("this kernel has no socket diagnostics");
        QVERIFY(kernel.owner);
        QCOMPARE(*kernel.owner, ::geteuid());
        QCOMPARE(socketOwner(clientEnd, serverEnd), std::optional<uid_t>(::geteuid()));
        // The kernel answers for the listener when no connection has these two ends.
        const auto nowhere = endpointOf(connect.toLatin1().constData(), 1);
        const KernelAnswer listenerOnly = askKernelForOwner(serverEnd, nowhere);
        QVERIFY(listenerOnly.answered);
        QVERIFY(!listenerOnly.owner);
        const KernelAnswer gone = askKernelForOwner(nowhere, serverEnd);
        QVERIFY(gone.answered);
        QVERIFY(!gone.owner);
    }

    // The key, and every long part of it, is hidden in an upstream's words before they are
    // cut, and a message that would still hold a part is not passed on.
    void keyHidden_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("hidden");
        const QByteArray key = "sk-4f9c2a7e81b3d05c6e9a";
        QTest::newRow("the whole key") << "bad key " + key + "." << QByteArray("bad key [hidden].");
        QTest::newRow("eight of its characters")
            << QByteArray("x 9c2a7e81 y") << QByteArray("x [hidden] y");
        QTest::newRow("seven are left alone")
            << QByteArray("x 9c2a7e8 y") << QByteArray("x 9c2a7e8 y");
        QTest::newRow("two parts side by side")
            << QByteArray("sk-4f9c2ad05c6e9a!") << QByteArray("[hidden]!");
        QTest::newRow("the key twice over") << key + key << QByteArray("[hidden]");
    }
    void keyHidden()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, hidden);
        const std::string key = "sk-4f9c2a7e81b3d05c6e9a";
        QCOMPARE(QByteArray::fromStdString(scrub(text.toStdString(), key)), hidden);
        QCOMPARE(holdsSecretPart(text.toStdString(), key), hidden != text);
        // Cut to 300 characters, the message ends inside the key: nothing of it is left.
        const std::string body = std::string(295, 'x') + " " + text.toStdString();
        const std::string own = upstreamOwnMessage(body, key);
        QVERIFY2(!holdsSecretPart(own, key), own.c_str());
        // A key shorter than a part is hidden where it stands whole.
        QCOMPARE(scrub("a short key, short", "short"), std::string("a [hidden] key, [hidden]"));
    }

    // Control characters of what is logged are written as escapes; the rest stays.
    void printableLogText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("plain, with emoji and accents")
            << QByteArray("📥 [Server] tone café") << QByteArray("📥 [Server] tone café");
        QTest::newRow("line breaks and a tab")
            << QByteArray("a\nb\r\nc\td") << QByteArray("a\\nb\\r\\nc\\td");
        QTest::newRow("escape sequence, NUL and DEL")
            << QByteArray("\x1b[2J\x00x\x7f", 7) << QByteArray("\\x1B[2J\\x00x\\x7F");
        QTest::newRow("C1 control and line separator") << QByteArray("a\xc2\x85"
                                                                     "b\xe2\x80\xa8"
                                                                     "c")
                                                       << QByteArray("a\\u0085b\\u2028c");
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray("a\xff\xc3(\xed\xa0\x80") << QByteArray("a\\xFF\\xC3(\\xED\\xA0\\x80");
    }
    void printableLogText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, logged);
        QCOMPARE(QByteArray::fromStdString(printable(text.toStdString())), logged);
    }

    // A leading think block is left out of a streamed reply however its deltas are cut, the
    // same as out of the whole text; payloads are held only while the block may be opening.
    void thinkFilter_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("answer");    // null: the block never closes
        QTest::addColumn<bool>("holdsNothing"); // each payload goes on at once
        QTest::newRow("no block") << "Plain answer."
                                  << "Plain answer." << true;
        QTest::newRow("a block") << "<think>plan it</think>Answer."
                                 << "Answer." << false;
        QTest::newRow("blanks around the block") << " \n<think>\nplan\n</think>\n\n Answer."
                                                 << "Answer." << false;
        QTest::newRow("a close tag inside the thoughts")
            << "<think>say </thin and </think>Answer </think>."
            << "Answer </think>." << false;
        QTest::newRow("never closed") << "<think>only reasoning" << QString() << false;
        QTest::newRow("a block and nothing after") << "<think>x</think>\n"
                                                   << "" << false;
        QTest::newRow("a lookalike") << "<thinking> is a word"
                                     << "<thinking> is a word" << false;
        QTest::newRow("a block later on") << "A <think>x</think>"
                                          << "A <think>x</think>" << true;
        QTest::newRow("blanks only") << "\n\n"
                                     << "\n\n"
                                     << false;
        QTest::newRow("emoji") << "<think>🤔</think>😀 done"
                               << "😀 done" << false;
    }
    void thinkFilter()
    {
        QFETCH(QString, content);
        QFETCH(QString, answer);
        QFETCH(bool, holdsNothing);
        const auto whole = withoutThinking(content);
        QCOMPARE(whole.has_value(), !answer.isNull());
        if (whole)
            QCOMPARE(*whole, answer);
        // Cut into pieces of each size, and a first payload without content.
        for (qsizetype size = 1; size <= content.size(); ++size) {
            ThinkFilter filter;
            QString got;
            qsizetype characters = 0;
            int passed = 0;
            const ThinkFilter::Pass pass = [&](std::string_view payload, qsizetype count) {
                const QJsonObject chunk =
                    QJsonDocument::fromJson(QByteArray(payload.data(), qsizetype(payload.size())))
                        .object();
                got += wire::deltaContent(chunk).value_or(QString());
                characters += count;
                ++passed;
            };
            int fed = 0;
            for (qsizetype at = -size; at < content.size(); at += size) {
                const QString piece = at < 0 ? QString() : content.mid(at, size);
                std::string payload = wire::deltaPayload(piece, "m");
                QJsonObject chunk =
                    QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
                filter.feed(payload, chunk, pass);
                ++fed;
                if (holdsNothing)
                    QCOMPARE(passed, fed);
            }
            const bool closed = filter.finish(pass);
            QCOMPARE(closed, !answer.isNull());
            if (closed) {
                QCOMPARE(got, answer);
                QCOMPARE(characters, QStringView(answer).toUcs4().size());
            }
        }
    }

    // What may open a block is held only while it is small: a payload of blanks that carries
    // 300 KiB beside them goes on at once, and the filter looks for no block after it.
    void thinkFilterHoldsLittle()
    {
        ThinkFilter filter;
        int passed = 0;
        const ThinkFilter::Pass pass = [&](std::string_view, qsizetype) { ++passed; };
        std::string big = wire::deltaPayload(QStringLiteral("  "), "m");
        big.insert(1, "\"padding\":\"" + std::string(300 * 1024, 'p') + "\",");
        QJsonObject chunk = QJsonDocument::fromJson(QByteArray::fromStdString(big)).object();
        QVERIFY(!chunk.isEmpty());
        filter.feed(big, chunk, pass);
        QCOMPARE(passed, 1);
        const std::string think = wire::deltaPayload(QStringLiteral("<think>x</think>"), "m");
        chunk = QJsonDocument::fromJson(QByteArray::fromStdString(think)).object();
        filter.feed(think, chunk, pass);
        QCOMPARE(passed, 2);
        QVERIFY(filter.finish(pass));
    }

    void instructionsWithoutSamples()
    {
        const QString text = rewriteInstructions({}, QStringLiteral("casual"));
        QVERIFY(text.contains(QLatin1String("casual")));
        QVERIFY(text.contains(QLatin1String("No writing samples")));
    }
};

QTEST_GUILESS_MAIN(TestServerLogic)
#include "tst_server_logic.moc"
