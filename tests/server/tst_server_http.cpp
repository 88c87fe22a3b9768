// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// quorvel-server as a client meets it, in demo mode: the token rules, the request it takes
// and refuses, the limits, the version record, the demo's tones and streaming, timeouts for
// slow clients, requests served side by side, and the users of the machine it serves.

#include "ServerHarness.h"
#include "wire/Reply.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>

using namespace servertest;

namespace {

constexpr uid_t nobody = 65534;

// Waits up to the deadline for fd to be readable; false when it is not.
bool readable(int fd, const QDeadlineTimer& deadline)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do
        r = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    while (r < 0 && errno == EINTR);
    return r > 0;
}

// Runs `work` in a child process that has become `uid` (its group too), and returns what the
// child wrote to the pipe it was given. The child only makes system calls: the parent has
// threads, and after fork only the calling one exists.
template <typename Work> QByteArray asUser(uid_t uid, Work work, int* childStatus = nullptr)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (uid != ::geteuid() &&
            (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        work(out[1]);
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray got;
    const QDeadlineTimer deadline(15000);
    char buffer[4096];
    while (pid > 0 && readable(out[0], deadline)) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, n);
    }
    ::close(out[0]);
    int status = -1;
    if (pid > 0) {
        ::kill(pid, SIGKILL); // already gone unless the deadline passed
        ::waitpid(pid, &status, 0);
    }
    if (childStatus)
        *childStatus = status;
    return got;
}

// One HTTP exchange over loopback TCP, written to `out` as the server answered it.
void exchange(quint16 port, const char* request, std::size_t length, int out)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        ::_exit(4);
    for (std::size_t sent = 0; sent < length;) {
        const ssize_t n = ::write(fd, request + sent, length - sent);
        if (n <= 0)
            ::_exit(5);
        sent += std::size_t(n);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        if (::write(out, buffer, std::size_t(n)) != n)
            ::_exit(6);
    ::close(fd);
}

// Whether the app shows its own sentence about the token for this whole-body error.
bool appShowsTokenSentence(const QJsonObject& error)
{
    return wire::isInvalidKeyError(error.value(QLatin1String("type")).toString(),
                                   error.value(QLatin1String("message")).toString());
}

// A blocking loopback connection to the port whose writes and reads give up after 10 s.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval patience{10, 0};
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// Writes all of it; false once a write fails (the other side closed, or 10 s passed).
bool sendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// What the other side sends until it closes (or a read fails or times out).
QByteArray readToEnd(int fd)
{
    QByteArray got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
        got.append(buffer, n);
    return got;
}

// A request sent as pieces, each repeated a number of times (so that a long one is never
// held whole), and what came back before the server closed.
struct Piece {
    QByteArray bytes;
    int times = 1;
};
QByteArray sendPieces(quint16 port, const QList<Piece>& pieces)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return "(no connection)";
    bool going = true;
    for (const Piece& piece : pieces)
        for (int i = 0; i < piece.times && going; ++i)
            going = sendAll(fd, piece.bytes);
    ::shutdown(fd, SHUT_WR);
    const QByteArray answer = readToEnd(fd);
    ::close(fd);
    return answer;
}

} // namespace

class TestServerHttp : public QObject {
    Q_OBJECT

    QNetworkAccessManager nam;
    std::unique_ptr<ServerProcess> server;
    QString token;

    // A demo server with no pause between words and the given extra flags.
    bool startDemo(QStringList args = {}, QMap<QString, QString> env = {})
    {
        server = std::make_unique<ServerProcess>();
        server->secrets << token;
        if (!args.contains(QLatin1String("--demo-delay")))
            args << QStringLiteral("--demo-delay") << QStringLiteral("0");
        return server->start(args, env);
    }
    std::unique_ptr<Exchange> rewrite(const QByteArray& body,
                                      const QByteArray& contentType = "application/json")
    {
        auto x = postRewrite(nam, *server, body, token, contentType);
        if (!QTest::qWaitFor([&] { return x->finished; }, 10000))
            qWarning("no answer within 10 s");
        return x;
    }

private Q_SLOTS:
    void init() { token = randomSecret("tok"); }
    void cleanup()
    {
        if (!server)
            return;
        server->stop();
        if (QTest::currentTestFailed())
            qWarning().noquote() << "server output:\n" << server->shownOutput();
        VERIFY_NO_SECRET_IN_OUTPUT(*server);
        server.reset();
    }

    void tokens_data()
    {
        QTest::addColumn<bool>("configured"); // the server is given {token, a second one}
        QTest::addColumn<QString>("sent");    // "<token>" stands for the right one; null: no header
        QTest::addColumn<bool>("accepted");
        QTest::newRow("configured, none sent") << true << QString() << false;
        QTest::newRow("configured, a wrong one") << true << "tok-wrong" << false;
        QTest::newRow("configured, the right one's prefix") << true << "<prefix>" << false;
        QTest::newRow("configured, the right one") << true << "<token>" << true;
        QTest::newRow("configured, the second one") << true << "second-token" << true;
        QTest::newRow("none configured, none sent") << false << QString() << false;
        QTest::newRow("none configured, an empty one") << false << "" << false;
        QTest::newRow("none configured, any one") << false << "anything" << true;
    }
    void tokens()
    {
        QFETCH(bool, configured);
        QFETCH(QString, sent);
        QFETCH(bool, accepted);
        QMap<QString, QString> env;
        if (configured)
            env.insert(QStringLiteral("QUORVEL_SERVER_TOKENS"),
                       token + QStringLiteral(", second-token"));
        QVERIFY(startDemo({}, env));
        if (sent == QLatin1String("<token>"))
            sent = token;
        else if (sent == QLatin1String("<prefix>"))
            sent = token.left(token.size() - 1);
        auto x = postRewrite(nam, *server, rewriteBody(QStringLiteral("hello there")), sent);
        QTRY_VERIFY_WITH_TIMEOUT(x->finished, 10000);
        if (accepted) {
            QCOMPARE(x->status(), 200);
            QCOMPARE(x->text(), QStringLiteral("Hello there."));
            QVERIFY(x->endsWithDone());
        } else {
            QCOMPARE(x->status(), 401);
            QVERIFY2(appShowsTokenSentence(x->wholeError()), x->body.constData());
            QVERIFY(!x->body.contains("data: "));
        }
    }

    void tokensFileAndBearerSpelling()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("tokens")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("# the laptop\n" + token.toUtf8() + "\n\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(startDemo({QStringLiteral("--tokens-file"), file.fileName()}));
        QVERIFY(server->output().contains("Accepting 1 token from"));
        QMap<QByteArray, QByteArray> headers{{"Content-Type", "application/json"},
                                             {"Authorization", "bearer " + token.toUtf8()}};
        auto x = send(nam, "POST", server->url(QStringLiteral("/chat/completions")),
                      rewriteBody(QStringLiteral("hi")), headers);
        QTRY_VERIFY_WITH_TIMEOUT(x->finished, 10000);
        QCOMPARE(x->status(), 200);
        // The comment line is no token.
        auto y = postRewrite(nam, *server, rewriteBody(QStringLiteral("hi")),
                             QStringLiteral("# the laptop"));
        QTRY_VERIFY_WITH_TIMEOUT(y->finished, 10000);
        QCOMPARE(y->status(), 401);
    }

    // Listening beyond loopback needs tokens; with them, the server starts and checks them.
    void otherAddress_data()
    {
        QTest::addColumn<bool>("withTokens");
        QTest::newRow("without tokens: refuses to start") << false;
        QTest::newRow("with tokens: starts") << true;
    }
    void otherAddress()
    {
        QFETCH(bool, withTokens);
        server = std::make_unique<ServerProcess>();
        server->secrets << token;
        QMap<QString, QString> env;
        if (withTokens)
            env.insert(QStringLiteral("QUORVEL_SERVER_TOKENS"), token);
        const QStringList args{QStringLiteral("--address"), QStringLiteral("0.0.0.0"),
                               QStringLiteral("--demo-delay"), QStringLiteral("0")};
        if (!withTokens) {
            QCOMPARE(server->runToExit(args, env), 2);
            QVERIFY2(server->output().contains("refusing to listen on 0.0.0.0 without tokens"),
                     server->output());
            return;
        }
        QVERIFY(server->start(args, env));
        auto wrong =
            postRewrite(nam, *server, rewriteBody(QStringLiteral("hi")), QStringLiteral("guess"));
        auto right = postRewrite(nam, *server, rewriteBody(QStringLiteral("hi")), token);
        QTRY_VERIFY_WITH_TIMEOUT(wrong->finished && right->finished, 10000);
        QCOMPARE(wrong->status(), 401);
        QCOMPARE(right->status(), 200);
    }

    void refusedRequests_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray msg =
            R"("messages":[{"role":"user","content":"Rewrite this in my voice:\n\nhi"}])";
        QTest::newRow("not JSON") << QByteArray("{\"stream\":true,")
                                  << QByteArray("application/json") << 400 << "not valid JSON";
        QTest::newRow("an array") << QByteArray("[1,2]") << QByteArray("application/json") << 400
                                  << "JSON object";
        QTest::newRow("stream false")
            << R"({"stream":false,"examples":[],"tone":"natural",)" + msg + "}"
            << QByteArray("application/json") << 400 << "\"stream\" must be true";
        QTest::newRow("examples missing")
            << R"({"stream":true,"tone":"natural",)" + msg + "}" << QByteArray("application/json")
            << 400 << "\"examples\"";
        QTest::newRow("a sample that is no string")
            << R"({"stream":true,"examples":["a",2],"tone":"natural",)" + msg + "}"
            << QByteArray("application/json") << 400 << "\"examples\"";
        QTest::newRow("tone missing") << R"({"stream":true,"examples":[],)" + msg + "}"
                                      << QByteArray("application/json") << 400 << "\"tone\"";
        QTest::newRow("two messages")
            << QByteArray(
                   R"({"stream":true,"examples":[],"tone":"natural","messages":[{"role":"user","content":"a"},{"role":"user","content":"b"}]})")
            << QByteArray("application/json") << 400 << "exactly one";
        QTest::newRow("a system message")
            << QByteArray(
                   R"({"stream":true,"examples":[],"tone":"natural","messages":[{"role":"system","content":"a"}]})")
            << QByteArray("application/json") << 400 << "\"role\"";
        QTest::newRow("content not a string")
            << QByteArray(
                   R"({"stream":true,"examples":[],"tone":"natural","messages":[{"role":"user","content":7}]})")
            << QByteArray("application/json") << 400 << "\"content\"";
        QTest::newRow("plain text content type")
            << rewriteBody(QStringLiteral("hi")) << QByteArray("text/plain") << 415
            << "Content-Type: application/json";
        QTest::newRow("form content type")
            << rewriteBody(QStringLiteral("hi")) << QByteArray("application/x-www-form-urlencoded")
            << 415 << "Content-Type: application/json";
        QTest::newRow("21 samples")
            << rewriteBody(QStringLiteral("hi"), QStringLiteral("natural"),
                           QStringList(21, QStringLiteral("sample")))
            << QByteArray("application/json") << 400 << "Too many writing samples: 21";
        QTest::newRow("100,001 characters")
            << rewriteBody(QString(100001, QLatin1Char('a'))) << QByteArray("application/json")
            << 400 << "100001 characters";
        QTest::newRow("a tone of 301 characters")
            << rewriteBody(QStringLiteral("hi"), QString(301, QLatin1Char('t')))
            << QByteArray("application/json") << 400 << "\"tone\" is longer than 300 characters";
        QTest::newRow("over 1 MiB") << rewriteBody(QStringLiteral("hi"), QStringLiteral("natural"),
                                                   {QString(1024 * 1024, QLatin1Char('s'))})
                                    << QByteArray("application/json") << 413 << "larger than 1 MiB";
    }
    void refusedRequests()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(int, status);
        QFETCH(QString, message);
        QVERIFY(startDemo());
        auto x = rewrite(body, contentType);
        QCOMPARE(x->status(), status);
        const QJsonObject error = x->wholeError();
        QCOMPARE(error.value(QLatin1String("type")).toString(),
                 QStringLiteral("invalid_request_error"));
        QVERIFY2(error.value(QLatin1String("message")).toString().contains(message),
                 x->body.constData());
        QVERIFY(!appShowsTokenSentence(error));
        // The connection is still good for the next request (or was closed cleanly).
        auto next = rewrite(rewriteBody(QStringLiteral("still here")));
        QCOMPARE(next->text(), QStringLiteral("Still here."));
    }

    // At the limits, and past them only as the user sees characters: an accented letter
    // written as two code points is one character.
    void acceptedAtTheLimits_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("20 samples") << rewriteBody(QStringLiteral("hi"), QStringLiteral("natural"),
                                                   QStringList(20, QStringLiteral("sample")));
        QTest::newRow("100,000 characters") << rewriteBody(QString(100000, QLatin1Char('a')));
        QString combining;
        for (int i = 0; i < 100000; ++i)
            combining += QStringLiteral("e\u0301");
        QTest::newRow("100,000 characters of two code points each") << rewriteBody(combining);
        QTest::newRow("a tone of 300 characters of two code points each")
            << rewriteBody(QStringLiteral("hi"), QStringLiteral("e\u0301").repeated(300));
        QTest::newRow("charset in the content type") << rewriteBody(QStringLiteral("hi"));
    }
    void acceptedAtTheLimits()
    {
        QFETCH(QByteArray, body);
        QVERIFY(startDemo());
        auto x = rewrite(body, QTest::currentDataTag() == QByteArray("charset in the content type")
                                   ? "application/json; charset=utf-8"
                                   : "application/json");
        QCOMPARE(x->status(), 200);
        QVERIFY(x->endsWithDone());
        QVERIFY(x->streamErrors().isEmpty());
    }

    void wrongRoutes_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("GET of the rewrite endpoint")
            << QByteArray("GET") << "/v1/chat/completions" << 405;
        QTest::newRow("POST of the version endpoint") << QByteArray("POST") << "/v1/version" << 405;
        QTest::newRow("another path") << QByteArray("GET") << "/v1/models" << 404;
        QTest::newRow("outside the base path") << QByteArray("GET") << "/version" << 404;
    }
    void wrongRoutes()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QVERIFY(startDemo());
        auto x =
            send(nam, method,
                 QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server->port()) + path), {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(x->finished, 10000);
        QCOMPARE(x->status(), status);
        QVERIFY(!x->wholeError().value(QLatin1String("message")).toString().isEmpty());
    }

    void versionRecord_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: none given
        QTest::addColumn<QString>("expectedVersion");
        QTest::newRow("this build's own") << QByteArray() << QStringLiteral(QUORVEL_VERSION);
        QTest::newRow("from a file")
            << QByteArray(
                   R"({"success":true,"data":{"current_version":"9.1.0","download_url":"https://example.org/q",)"
                   R"("release_notes":"Faster.","force_update":false,"minimum_supported_version":"0.1.0"},"error":null})")
            << QStringLiteral("9.1.0");
    }
    void versionRecord()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expectedVersion);
        QTemporaryDir dir;
        QStringList args;
        if (!file.isEmpty()) {
            QFile f(dir.filePath(QStringLiteral("version.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
            f.close();
            args << QStringLiteral("--version-file") << f.fileName();
        }
        QVERIFY(startDemo(args));
        // Also through a base that ends in "/": the app then asks for "//version".
        for (const QString& path : {QStringLiteral("/version"), QStringLiteral("//version")}) {
            auto x = send(nam, "GET", server->url(path), {}, {});
            QTRY_VERIFY_WITH_TIMEOUT(x->finished, 10000);
            QCOMPARE(x->status(), 200);
            if (!file.isEmpty())
                QCOMPARE(x->body, file);
            const QJsonObject o = QJsonDocument::fromJson(x->body).object();
            QCOMPARE(o.value(QLatin1String("success")), QJsonValue(true));
            const QJsonObject data = o.value(QLatin1String("data")).toObject();
            QCOMPARE(data.value(QLatin1String("current_version")).toString(), expectedVersion);
            for (const char* member :
                 {"download_url", "release_notes", "minimum_supported_version"})
                QVERIFY2(data.value(QLatin1String(member)).isString(), member);
            QVERIFY(data.value(QLatin1String("force_update")).isBool());
        }
    }

    void badVersionFileStopsTheStart()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("version.json")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"success":true,"data":{"current_version":"1.0"}})");
        f.close();
        ServerProcess p;
        QCOMPARE(p.runToExit({QStringLiteral("--version-file"), f.fileName()}), 2);
        QVERIFY2(p.output().contains("not a release record"), p.output());
    }

    void demoSaysItIsADemo()
    {
        QVERIFY(startDemo());
        QVERIFY(server->output().contains("this is a demo, not a model"));
        QProcess help;
        help.start(QStringLiteral(QUORVEL_SERVER_BIN), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(5000));
        const QByteArray text = help.readAllStandardOutput();
        QVERIFY(text.contains("THIS IS A DEMO, NOT A MODEL"));
        for (const char* setting :
             {"--upstream", "QUORVEL_UPSTREAM_KEY", "--tokens-file", "QUORVEL_SERVER_TOKENS",
              "server.conf", "upstream_key_file", "--version-file", "--address"})
            QVERIFY2(text.contains(setting), setting);
    }

    // Each tone shows in the rewrite, the same every time.
    void demoTones_data()
    {
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("natural") << "natural"
                                 << QStringList{"Hello team, I do not think", "really", "Regards."}
                                 << QStringList{"don't", "!"};
        QTest::newRow("casual") << "casual"
                                << QStringList{"Hey team", "don't", "it's", "we're", "Cheers", ":)"}
                                << QStringList{"do not", "Regards"};
        QTest::newRow("professional")
            << "professional"
            << QStringList{"Hello team", "do not believe", "it is not ready", "Regards."}
            << QStringList{"really", "basically", "'", "!"};
        QTest::newRow("punchy") << "punchy"
                                << QStringList{"Hello team. I don't think", ". It's not ready",
                                               "Regards!"}
                                << QStringList{"really", "basically", ", it"};
        QTest::newRow("warm") << "warm" << QStringList{"Hello team", "Thank you so much"}
                              << QStringList{"don't"};
        QTest::newRow("an unknown tone reads as natural")
            << "sarcastic" << QStringList{"Hello team, I do not think"} << QStringList{"don't"};
        QTest::newRow("a user's instruction reads as natural")
            << "Like my team writes: casual, punchy, brief"
            << QStringList{"Hello team, I do not think", "really"} << QStringList{"don't", "!"};
    }
    void demoTones()
    {
        QFETCH(QString, tone);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QVERIFY(startDemo());
        const QString input =
            QStringLiteral("hello team, i do not think we can ship this, it is really not ready "
                           "and we are basically out of time. regards");
        auto x = rewrite(rewriteBody(input, tone));
        QCOMPARE(x->status(), 200);
        const QString text = x->text();
        for (const QString& p : present)
            QVERIFY2(text.contains(p), qPrintable(text + QStringLiteral(" lacks ") + p));
        for (const QString& a : absent)
            QVERIFY2(!text.contains(a), qPrintable(text + QStringLiteral(" has ") + a));
        QVERIFY2(x->contents().size() > 10, "the rewrite came as one piece, not word by word");
        auto again = rewrite(rewriteBody(input, tone));
        QCOMPARE(again->text(), text);
    }

    // At the demo's pace the words arrive one by one, not as one block at the end.
    void demoStreamsAtAPace()
    {
        QVERIFY(startDemo({QStringLiteral("--demo-delay"), QStringLiteral("60")}));
        auto x = postRewrite(nam, *server,
                             rewriteBody(QStringLiteral("one two three four five six")), token);
        QTRY_VERIFY_WITH_TIMEOUT(x->body.contains("One "), 10000);
        QVERIFY(!x->finished);
        QVERIFY(!x->body.contains("six"));
        QTRY_VERIFY_WITH_TIMEOUT(x->finished, 10000);
        QCOMPARE(x->text(), QStringLiteral("One two three four five six."));
        QVERIFY(x->reads.size() >= 3);
        QCOMPARE(x->header("Content-Type"), QByteArray("text/event-stream; charset=utf-8"));
    }

    // One slow rewrite does not hold up another; a client that leaves ends its own only.
    void concurrentRequests()
    {
        QVERIFY(startDemo({QStringLiteral("--demo-delay"), QStringLiteral("100")}));
        auto slow = postRewrite(nam, *server,
                                rewriteBody(QString(QStringLiteral("word ")).repeated(200)), token);
        auto leaving = postRewrite(
            nam, *server, rewriteBody(QString(QStringLiteral("word ")).repeated(200)), token);
        QTRY_VERIFY_WITH_TIMEOUT(slow->body.contains("Word ") && leaving->body.contains("Word "),
                                 10000);
        leaving->reply->abort();
        QTRY_VERIFY_WITH_TIMEOUT(server->output().contains("went away"), 10000);
        QByteArray quick = "";
        for (int i = 0; i < 3; ++i) {
            auto x = rewrite(rewriteBody(QStringLiteral("quick one")));
            QCOMPARE(x->text(), QStringLiteral("Quick one."));
        }
        QVERIFY(!slow->finished);
        const int before = slow->contents().size();
        QTRY_VERIFY_WITH_TIMEOUT(slow->contents().size() > before, 5000);
    }

    // A client that starts a request and stops sending gets a 408 and the connection closes;
    // one that connects and says nothing is closed.
    void slowClientsTimeOut_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("answered");
        QTest::newRow("half a head")
            << QByteArray("POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\n") << true;
        QTest::newRow("head, then half the body")
            << QByteArray("POST /v1/chat/completions HTTP/1.1\r\nHost: x\r\nContent-Length: "
                          "100\r\n\r\n{\"str")
            << true;
        QTest::newRow("nothing") << QByteArray() << false;
    }
    void slowClientsTimeOut()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, answered);
        QVERIFY(startDemo({QStringLiteral("--client-timeout"), QStringLiteral("1")}));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(sent);
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT(
            (answer += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState),
            10000);
        answer += socket.readAll();
        if (answered) {
            QVERIFY2(answer.startsWith("HTTP/1.1 408"), answer.constData());
            QVERIFY(answer.contains("\"invalid_request_error\""));
        } else {
            QVERIFY2(answer.isEmpty(), answer.constData());
        }
    }

    // Chunk extensions and trailers wait in the same small buffer as the head, with tokens
    // configured or not: the request is refused (or the connection closed), the server stays
    // up, and its memory does not follow what the client sends.
    void oversizedChunkFields_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("filler");
        QTest::addColumn<int>("times");
        QTest::addColumn<QByteArray>("after");
        const QByteArray head = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/json\r\nAuthorization: Bearer "
                                "<token>\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray kib(1024, 'a');
        QTest::newRow("a 64 KiB trailer field")
            << head + "1\r\n{\r\n0\r\nX-Padding: " << kib << 64 << QByteArray("\r\n\r\n");
        QTest::newRow("a 1 MiB trailer field")
            << head + "1\r\n{\r\n0\r\nX-Padding: " << kib << 1024 << QByteArray("\r\n\r\n");
        QTest::newRow("256 KiB of small trailer fields") << head + "1\r\n{\r\n0\r\n"
                                                         << "X-Padding: " + kib.left(1011) + "\r\n"
                                                         << 256 << QByteArray("\r\n");
        QTest::newRow("a 64 MiB chunk extension")
            << head + "1;padding=" << QByteArray(64 * 1024, 'a') << 1024
            << QByteArray("\r\n{\r\n0\r\n\r\n");
    }
    void oversizedChunkFields()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, filler);
        QFETCH(int, times);
        QFETCH(QByteArray, after);
        QVERIFY(startDemo({}, {{QStringLiteral("QUORVEL_SERVER_TOKENS"), token}}));
        QCOMPARE(rewrite(rewriteBody(QStringLiteral("warm up")))->status(), 200);
        const long peakBefore = peakResidentKiB(server->pid());
        const QByteArray answer =
            sendPieces(server->port(),
                       {{before.replace("<token>", token.toUtf8())}, {filler, times}, {after}});
        QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 431 "),
                 answer.left(300).constData());
        QVERIFY(server->running());
        QCOMPARE(rewrite(rewriteBody(QStringLiteral("still here")))->text(),
                 QStringLiteral("Still here."));
        const long growth = peakResidentKiB(server->pid()) - peakBefore;
        qInfo("the server's peak resident set grew by %ld KiB", growth);
        QVERIFY2(growth < 8 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(growth)));
    }

    // What a client sends reaches the log escaped: a tone with line breaks and terminal
    // controls stays in its one line, and nothing in it starts a line of its own.
    void clientTextInTheLogIsEscaped()
    {
        QVERIFY(startDemo());
        const QString tone =
            QStringLiteral("natural\n🚀 [Server] forged line\r\u001b[2J\u0085\u2028end");
        auto x = rewrite(rewriteBody(QStringLiteral("hello"), tone));
        QCOMPARE(x->status(), 200);
        QTRY_VERIFY_WITH_TIMEOUT(server->output().contains("Rewrite streamed to"), 5000);
        QList<QByteArray> forged;
        for (const QByteArray& line : server->output().split('\n'))
            if (line.contains("forged"))
                forged << line;
        QCOMPARE(forged.size(), 1);
        QCOMPARE(forged.first(), QByteArray("📥 [Server] Rewrite from 127.0.0.1: tone natural\\n🚀 "
                                            "[Server] forged line\\r\\x1B[2J\\u0085\\u2028end, "
                                            "5 characters, 0 samples"));
        QVERIFY(!server->output().contains('\r'));
        QVERIFY(!server->output().contains('\x1b'));
    }

    // Under a limit of 1,024 open files, 2,000 connections that never finish their requests
    // do not lock other clients out: those that have waited longest make room, the server
    // never runs out of descriptors, and the log says so once a second at most.
    void halfSentRequestsDoNotLockOthersOut()
    {
        if (raiseOwnOpenFileLimit() < 2200)
            QSKIP("needs a limit of 2,200 open files of its own");
        server = std::make_unique<ServerProcess>();
        server->secrets << token;
        server->openFileLimit = 1024;
        QVERIFY(server->start({QStringLiteral("--demo-delay"), QStringLiteral("0")}));
        QElapsedTimer clock;
        clock.start();
        const QByteArray half = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Length: 100\r\n\r\n{\"str";
        std::vector<int> crowd;
        const auto closeCrowd = qScopeGuard([&] {
            for (int fd : crowd)
                ::close(fd);
        });
        for (int i = 0; i < 2000; ++i) {
            const int fd = connectTo(server->port());
            QVERIFY2(fd >= 0, qPrintable(QStringLiteral("connection %1").arg(i)));
            crowd.push_back(fd);
            QVERIFY(sendAll(fd, half));
        }
        auto version = send(nam, "GET", server->url(QStringLiteral("/version")), {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(version->finished, 10000);
        QCOMPARE(version->status(), 200);
        QCOMPARE(rewrite(rewriteBody(QStringLiteral("still served")))->text(),
                 QStringLiteral("Still served."));
        QTRY_VERIFY_WITH_TIMEOUT(server->output().contains("waiting on its client to make room"),
                                 5000);
        const QByteArray output = server->output();
        QVERIFY2(!output.contains("Could not accept"), server->shownOutput().constData());
        QVERIFY2(output.count("🚦 [Server]") <= clock.elapsed() / 1000 + 2,
                 server->shownOutput().constData());
    }

    // When every place is taken by a rewrite under way, a new connection hears so at once;
    // once a place is free, the next one is served.
    void excessIsRefusedAtOnce()
    {
        server = std::make_unique<ServerProcess>();
        server->secrets << token;
        server->openFileLimit = 128;
        QVERIFY(server->start({QStringLiteral("--demo-delay"), QStringLiteral("1000")}));
        const QByteArray body = rewriteBody(QString(QStringLiteral("word ")).repeated(60));
        const QByteArray request = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nAuthorization: Bearer "
                                   "any\r\nContent-Length: " +
                                   QByteArray::number(body.size()) + "\r\n\r\n" + body;
        std::vector<int> working;
        const auto closeWorking = qScopeGuard([&] {
            for (int fd : working)
                ::close(fd);
        });
        QByteArray refusal;
        for (int i = 0; i < 200 && refusal.isEmpty(); ++i) {
            const int fd = connectTo(server->port());
            QVERIFY(fd >= 0);
            QVERIFY(sendAll(fd, request));
            char first[512];
            const ssize_t n = ::recv(fd, first, sizeof first, 0);
            const QByteArray answer(first, n > 0 ? int(n) : 0);
            if (answer.startsWith("HTTP/1.1 200 ")) {
                working.push_back(fd);
            } else {
                refusal = answer.isEmpty() ? QByteArray("(nothing)") : answer;
                ::close(fd);
            }
        }
        QVERIFY2(refusal.startsWith("HTTP/1.1 503 "), refusal.constData());
        QVERIFY(refusal.contains("\"server_error\""));
        QVERIFY(!working.empty());
        QTRY_VERIFY_WITH_TIMEOUT(server->output().contains("while every one was at work"), 5000);
        ::close(working.back());
        working.pop_back();
        // The place is free once the server has seen that client go; until then, 503.
        const QDeadlineTimer deadline(20000);
        QByteArray served;
        while ((served = sendPieces(server->port(), {{"GET /v1/version HTTP/1.1\r\nHost: "
                                                      "127.0.0.1\r\nConnection: close\r\n\r\n"}}))
                   .startsWith("HTTP/1.1 503 ") &&
               !deadline.hasExpired())
            QTest::qWait(20);
        QVERIFY2(served.startsWith("HTTP/1.1 200 "), served.left(300).constData());
    }

    // Without tokens the server answers its own user's programs only: another user of the
    // machine is refused whatever it sends, unless tokens are configured, which then decide.
    void otherUsers_data()
    {
        QTest::addColumn<bool>("otherUser");     // nobody; else the user running the tests
        QTest::addColumn<bool>("configured");    // the server is given the token
        QTest::addColumn<QByteArray>("request"); // <token>: the right one
        QTest::addColumn<int>("status");
        const QByteArray rewrite = "POST /v1/chat/completions HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\n"
                                   "Authorization: Bearer <token>\r\nConnection: close\r\n"
                                   "Content-Length: <length>\r\n\r\n" +
                                   rewriteBody(QStringLiteral("hello there"));
        const QByteArray version =
            "GET /v1/version HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        QTest::newRow("this user, no tokens: served") << false << false << rewrite << 200;
        QTest::newRow("another user, no tokens: refused") << true << false << rewrite << 403;
        QTest::newRow("another user, no tokens, the version: refused")
            << true << false << version << 403;
        QTest::newRow("another user, malformed: refused all the same")
            << true << false << QByteArray("NONSENSE\r\n\r\n") << 403;
        QTest::newRow("another user, the right token: served") << true << true << rewrite << 200;
        QTest::newRow("another user, a wrong token: refused as before")
            << true << true << QByteArray(rewrite).replace("<token>", "wrong") << 401;
    }
    void otherUsers()
    {
        QFETCH(bool, otherUser);
        QFETCH(bool, configured);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        if (otherUser && ::geteuid() != 0)
            QSKIP("becoming another user needs root");
        QMap<QString, QString> env;
        if (configured)
            env.insert(QStringLiteral("QUORVEL_SERVER_TOKENS"), token);
        QVERIFY(startDemo({}, env));
        request.replace("<token>", token.toUtf8());
        const qsizetype bodyAt = request.indexOf("\r\n\r\n") + 4;
        request.replace("<length>", QByteArray::number(request.size() - bodyAt));
        const quint16 port = server->port();
        int childStatus = -1;
        const QByteArray answer = asUser(
            otherUser ? nobody : ::geteuid(),
            [&](int out) { exchange(port, request.constData(), std::size_t(request.size()), out); },
            &childStatus);
        QVERIFY2(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0,
                 qPrintable(QStringLiteral("child status %1").arg(childStatus)));
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + " "),
                 answer.left(200).constData());
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        const QByteArray refusedLine = "Refused a connection from 127.0.0.1 port";
        if (status == 403) {
            const QJsonObject error =
                QJsonDocument::fromJson(body).object().value(QLatin1String("error")).toObject();
            QCOMPARE(error.value(QLatin1String("type")).toString(),
                     QStringLiteral("invalid_request_error"));
            // The app shows this message as it stands: no sentence about the token, which no
            // token would mend.
            QVERIFY2(!appShowsTokenSentence(error), body.constData());
            QVERIFY2(error.value(QLatin1String("message"))
                         .toString()
                         .contains(QLatin1String("another user")),
                     body.constData());
            QTRY_COMPARE_WITH_TIMEOUT(server->output().count(refusedLine), 1, 5000);
            QVERIFY2(server->output().contains(" of another user ("),
                     server->shownOutput().constData());
        } else {
            QVERIFY(!server->output().contains(refusedLine));
        }
        if (status == 200)
            QVERIFY2(body.contains("data: [DONE]"), body.constData());
    }

    // A second user's server on a port that another user's server holds says so.
    void portTakenByAnotherUser_data()
    {
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("by another user")
            << true << QByteArray("the port is taken by another user's server (user ");
        QTest::newRow("by this user")
            << false << QByteArray("(is another quorvel-server running?)");
    }
    void portTakenByAnotherUser()
    {
        QFETCH(bool, otherUser);
        QFETCH(QByteArray, said);
        if (otherUser && ::geteuid() != 0)
            QSKIP("becoming another user needs root");
        // The holder listens until the test closes the pipe it waits on.
        int hold[2];
        QVERIFY(::pipe(hold) == 0);
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            ::close(hold[1]);
            ::close(ready[0]);
            if (otherUser &&
                (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0))
                ::_exit(3);
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in at{};
            at.sin_family = AF_INET;
            at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t length = sizeof at;
            if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
                ::listen(fd, 1) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) != 0)
                ::_exit(4);
            const unsigned short port = ntohs(at.sin_port);
            if (::write(ready[1], &port, sizeof port) != sizeof port)
                ::_exit(5);
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(hold[0]);
        ::close(ready[1]);
        unsigned short port = 0;
        const bool gotPort = readable(ready[0], QDeadlineTimer(10000)) &&
                             ::read(ready[0], &port, sizeof port) == sizeof port;
        ::close(ready[0]);
        server = std::make_unique<ServerProcess>();
        const int code =
            gotPort ? server->runToExit({QStringLiteral("--port"), QString::number(port)}) : -1;
        ::close(hold[1]);
        ::waitpid(pid, nullptr, 0);
        QVERIFY2(gotPort, "the holder did not listen");
        QCOMPARE(code, 1);
        QVERIFY2(server->output().contains(said), server->output().constData());
        QCOMPARE(server->output().contains("another user's"), otherUser);
        QVERIFY(server->output().contains(":" + QByteArray::number(port)));
    }

    // A page that has pointed a name of its own at 127.0.0.1 still sends that name: refused.
    void onlyRequestsAddressedToLoopback_data()
    {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("127.0.0.1 with the port") << QByteArray("127.0.0.1:47631") << 200;
        QTest::newRow("localhost") << QByteArray("localhost") << 200;
        QTest::newRow("[::1]") << QByteArray("[::1]:47631") << 200;
        QTest::newRow("a rebound name") << QByteArray("rebound.example:47631") << 403;
        QTest::newRow("a name ending in an address")
            << QByteArray("127.0.0.1.rebound.example") << 403;
    }
    void onlyRequestsAddressedToLoopback()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        QVERIFY(startDemo());
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /v1/version HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT(
            (answer += socket.readAll(), socket.state() == QAbstractSocket::UnconnectedState),
            10000);
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.constData());
    }

    // Settings from the config file, and a flag winning over it.
    void configFile()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("quorvel")));
        QFile conf(dir.filePath(QStringLiteral("quorvel/server.conf")));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("# local demo\nbase_path = /api\ndemo_delay = 0\nport = 1\n");
        conf.close();
        server = std::make_unique<ServerProcess>();
        server->secrets << token;
        QVERIFY(server->start({QStringLiteral("--port"), QStringLiteral("0")},
                              {{QStringLiteral("XDG_CONFIG_HOME"), dir.path()}}));
        QVERIFY(server->output().contains("Settings read from " + conf.fileName().toUtf8()));
        auto x = send(nam, "GET",
                      QUrl(QStringLiteral("http://127.0.0.1:%1/api/version").arg(server->port())),
                      {}, {});
        QTRY_VERIFY_WITH_TIMEOUT(x->finished, 10000);
        QCOMPARE(x->status(), 200);
    }
};

QTEST_MAIN(TestServerHttp)
#include "tst_server_http.moc"
