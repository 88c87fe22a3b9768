// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Main-thread cost of one streamed token in the real popup view: a 20,000-character
// rewrite arrives in 4-character tokens and a frame is polished and rendered after each
// one, as the event loop would when tokens come slower than frames. The cost of the first
// 1,000 tokens is set against that of the last 1,000: a view that re-lays out the whole
// text per token grows with the text, one that lays out only the last paragraph does not.
// It measures; it asserts nothing.
//
//   build/bench/bench_popup_stream [--tokens-per-frame N]
//
// Runs offscreen with the software renderer unless the environment says otherwise.

#include "popup/PopupViewModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

constexpr int totalChars = 20000;
constexpr int tokenChars = 4;
constexpr int window = 1000;

// Prose-like text: words, sentences, and a paragraph break every ~paragraphChars
// (0: one paragraph of 20,000 characters).
QString rewriteText(int paragraphChars)
{
    static const QStringList words{
        QStringLiteral("the"),       QStringLiteral("meeting"),  QStringLiteral("could"),
        QStringLiteral("move"),      QStringLiteral("Thursday"), QStringLiteral("because"),
        QStringLiteral("something"), QStringLiteral("came"),     QStringLiteral("up"),
        QStringLiteral("and"),       QStringLiteral("honestly"), QStringLiteral("I"),
        QStringLiteral("would"),     QStringLiteral("rather"),   QStringLiteral("do"),
        QStringLiteral("it"),        QStringLiteral("properly"), QStringLiteral("than"),
        QStringLiteral("rush"),      QStringLiteral("through"),  QStringLiteral("everything")};
    QString text;
    text.reserve(totalChars + 32);
    int sinceBreak = 0;
    unsigned seed = 7;
    int inSentence = 0;
    while (text.size() < totalChars) {
        seed = seed * 1103515245u + 12345u;
        const QString& word = words.at(int((seed >> 16) % unsigned(words.size())));
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
            text += QLatin1Char(' ');
        text += word;
        sinceBreak += int(word.size()) + 1;
        if (++inSentence >= 12) {
            text += QLatin1Char('.');
            inSentence = 0;
            if (paragraphChars > 0 && sinceBreak >= paragraphChars) {
                text += QStringLiteral("\n\n");
                sinceBreak = 0;
            }
        }
    }
    text.truncate(totalChars);
    return text;
}

struct Figures {
    double firstMean, firstMedian, lastMean, lastMedian;
};

double mean(const std::vector<double>& v)
{
    return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Figures streamInto(const QString& text, int tokensPerFrame)
{
    PopupViewModel::Callbacks callbacks;
    PopupViewModel::setRewriteClient(
        [&callbacks](const QString&, const QString&, PopupViewModel::Callbacks cb) { callbacks = std::move(cb); });

    PopupViewModel vm(QStringLiteral("could we move the meeting to thursday, something came up"));
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(360, 500);
    view.setInitialProperties({{QStringLiteral("vm"), QVariant::fromValue(&vm)}});
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/PopupView.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& e : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        std::exit(1);
    }
    view.show(); // the view starts its rewrite here
    QElapsedTimer wait;
    wait.start();
    while (!view.isExposed() && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    view.grabWindow();
    if (!callbacks.onToken) {
        std::fprintf(stderr, "the view did not start a rewrite\n");
        std::exit(1);
    }

    std::vector<double> perToken;
    perToken.reserve(size_t(text.size() / tokenChars) + 1);
    QElapsedTimer clock;
    double pending = 0;
    int sinceFrame = 0;
    for (qsizetype at = 0; at < text.size(); at += tokenChars) {
        const QString token = text.mid(at, tokenChars);
        clock.start();
        callbacks.onToken(token);
        QCoreApplication::processEvents();
        if (++sinceFrame >= tokensPerFrame) {
            view.grabWindow(); // polish, sync and render one frame
            sinceFrame = 0;
        }
        pending += double(clock.nsecsElapsed()) / 1000.0;
        if (sinceFrame == 0) {
            // A frame's cost is shared by the tokens it showed.
            for (int i = 0; i < tokensPerFrame; ++i)
                perToken.push_back(pending / tokensPerFrame);
            pending = 0;
        }
    }
    callbacks.onComplete();
    PopupViewModel::setRewriteClient({});

    if (vm.resultText() != text) {
        std::fprintf(stderr, "the view's model holds another text than was streamed\n");
        std::exit(1);
    }
    const std::vector<double> first(perToken.begin(), perToken.begin() + window);
    const std::vector<double> last(perToken.end() - window, perToken.end());
    return {mean(first), median(first), mean(last), median(last)};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);

    int tokensPerFrame = 1;
    const QStringList args = app.arguments();
    const qsizetype flag = args.indexOf(QStringLiteral("--tokens-per-frame"));
    if (flag >= 0 && flag + 1 < args.size())
        tokensPerFrame = std::max(1, args.at(flag + 1).toInt());

    std::printf("popup stream: %d characters in %d-character tokens, a frame every %d token(s), "
                "%s renderer\n",
                totalChars, tokenChars, tokensPerFrame,
                qPrintable(QQuickWindow::sceneGraphBackend().isEmpty() ? QStringLiteral("default")
                                                                       : QQuickWindow::sceneGraphBackend()));
    std::printf("%-28s %14s %14s %14s %14s %8s\n", "text", "first mean us", "first med us", "last mean us",
                "last med us", "last/1st");
    const std::pair<const char*, int> shapes[] = {{"paragraphs of ~500 chars", 500},
                                                  {"one 20,000-char paragraph", 0}};
    for (const auto& [name, paragraph] : shapes) {
        const Figures f = streamInto(rewriteText(paragraph), tokensPerFrame);
        std::printf("%-28s %14.1f %14.1f %14.1f %14.1f %8.2f\n", name, f.firstMean, f.firstMedian, f.lastMean,
                    f.lastMedian, f.lastMean / f.firstMean);
        std::fflush(stdout);
    }
    return 0;
}
