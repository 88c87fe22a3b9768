// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Main-thread cost of one streamed token in the real popup view: a 20,000-character
// rewrite arrives in 4-character tokens and the window draws a frame after each one, as
// the event loop does when tokens come slower than frames. The cost of the first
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
#include <ctime>
#include <numeric>
#include <vector>

namespace {

constexpr int totalChars = 20000;
constexpr int tokenChars = 4;
constexpr int window = 1000;
int missedFrames = 0;

double threadCpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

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
    double firstUpdate, lastUpdate, firstFrame, lastFrame; // means of the two parts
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
    PopupViewModel::Wiring wiring;
    wiring.rewrite = [&callbacks](const QString&, const QString&, PopupViewModel::Callbacks cb) {
        callbacks = std::move(cb);
    };
    PopupViewModel vm(QStringLiteral("could we move the meeting to thursday, something came up"),
                      std::move(wiring));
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
    if (!callbacks.onToken) {
        std::fprintf(stderr, "the view did not start a rewrite\n");
        std::exit(1);
    }

    // The reader follows the stream: the middle area is kept scrolled to its end, so the
    // paragraph that grows is the one on screen, first tokens and last alike.
    QObject* scrollArea = view.rootObject()->findChild<QObject*>(QStringLiteral("scrollArea"));
    if (!scrollArea) {
        std::fprintf(stderr, "no scroll area in the view\n");
        std::exit(1);
    }
    qsizetype frames = 0;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&frames] { ++frames; });

    // Per token, main-thread CPU time: the model's update and the bindings it fires, then
    // the token's share of the frame the window's own render loop draws next (polish,
    // sync, render). CPU time, so waiting for the frame is not counted.
    const qsizetype tokens = (text.size() + tokenChars - 1) / tokenChars;
    std::vector<double> update(size_t(tokens), 0.0), frame(size_t(tokens), 0.0);
    qsizetype frameStart = 0;
    for (qsizetype i = 0; i < tokens; ++i) {
        const double start = threadCpuMicros();
        callbacks.onToken(text.mid(i * tokenChars, tokenChars));
        update[size_t(i)] = threadCpuMicros() - start;
        if ((i + 1) % tokensPerFrame != 0 && i + 1 != tokens)
            continue;
        const double frameCpu = threadCpuMicros();
        const qreal end = std::max<qreal>(0, scrollArea->property("contentHeight").toReal() -
                                                 scrollArea->property("height").toReal());
        scrollArea->setProperty("contentY", end);
        const qsizetype before = frames;
        QElapsedTimer deadline;
        deadline.start();
        while (frames == before && deadline.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (frames == before)
            ++missedFrames;
        const double share = (threadCpuMicros() - frameCpu) / double(i + 1 - frameStart);
        for (qsizetype j = frameStart; j <= i; ++j)
            frame[size_t(j)] = share;
        frameStart = i + 1;
    }
    callbacks.onComplete();

    if (vm.resultText() != text) {
        std::fprintf(stderr, "the view's model holds another text than was streamed\n");
        std::exit(1);
    }
    auto slice = [&](const std::vector<double>& v, bool head) {
        return head ? std::vector<double>(v.begin(), v.begin() + window)
                    : std::vector<double>(v.end() - window, v.end());
    };
    std::vector<double> total(update.size());
    for (size_t i = 0; i < total.size(); ++i)
        total[i] = update[i] + frame[i];
    Figures f;
    f.firstMean = mean(slice(total, true));
    f.firstMedian = median(slice(total, true));
    f.lastMean = mean(slice(total, false));
    f.lastMedian = median(slice(total, false));
    f.firstUpdate = mean(slice(update, true));
    f.lastUpdate = mean(slice(update, false));
    f.firstFrame = mean(slice(frame, true));
    f.lastFrame = mean(slice(frame, false));
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Frames follow update requests at once instead of after the platform's idle delay.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME"))
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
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
                qPrintable(QQuickWindow::sceneGraphBackend().isEmpty()
                               ? QStringLiteral("default")
                               : QQuickWindow::sceneGraphBackend()));
    std::printf("per token, microseconds: the first %d tokens against the last %d\n", window,
                window);
    std::printf("%-26s %11s %11s %11s %11s %9s   %s\n", "text", "first mean", "first med",
                "last mean", "last med", "last/1st", "update + frame, first -> last");
    const std::pair<const char*, int> shapes[] = {{"paragraphs of ~500 chars", 500},
                                                  {"one 20,000-char paragraph", 0}};
    for (const auto& [name, paragraph] : shapes) {
        const Figures f = streamInto(rewriteText(paragraph), tokensPerFrame);
        std::printf("%-26s %11.1f %11.1f %11.1f %11.1f %9.2f   %.1f + %.1f -> %.1f + %.1f\n", name,
                    f.firstMean, f.firstMedian, f.lastMean, f.lastMedian, f.lastMean / f.firstMean,
                    f.firstUpdate, f.firstFrame, f.lastUpdate, f.lastFrame);
        std::fflush(stdout);
    }
    if (missedFrames)
        std::printf("(%d frames did not come within 1 s)\n", missedFrames);
    return 0;
}
