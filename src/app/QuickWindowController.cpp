// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/QuickWindowController.h"

#include "app/WindowPlacement.h"
#include "util/LoaderPages.h"
#include "util/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <vector>

namespace {

// Every view that can be released, and the one delay they share.
struct ReleaseState {
    std::vector<ReleasableView*> views;
    QTimer* timer = nullptr;
};

ReleaseState& releaseState()
{
    static ReleaseState state;
    return state;
}

class HideWatcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) {
            ReleaseState& state = releaseState();
            if (!state.timer) {
                state.timer = new QTimer(QCoreApplication::instance());
                state.timer->setSingleShot(true);
                QObject::connect(state.timer, &QTimer::timeout,
                                 [] { ReleasableView::releaseHiddenViews(); });
            }
            state.timer->start(ReleasableView::releaseDelayMs());
        }
        return QObject::eventFilter(watched, event);
    }
};

// Where the views library lies: beside this library, in the build tree and installed.
QString viewLibraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QuickWindowController::views), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname))
            .absoluteDir()
            .filePath(QStringLiteral(QUORVEL_VIEWS_LIBRARY));
    return QStringLiteral(QUORVEL_VIEWS_LIBRARY);
}

// The pages of the libraries only the views use (Qt Quick, QML, their plugins, a GL driver) and
// of those only a transfer uses (libcurl and its TLS stack) leave the resident set: they are read
// back from the files if a window or a transfer needs them again.
//
// MADV_PAGEOUT reclaims a page only when no other process maps it and when the caller could
// write the file, so it does nothing to a user's system libraries. A mapping that holds nothing
// but pages of its file (read-only, no private copies) is therefore also dropped with
// MADV_DONTNEED: its pages stay in the page cache, shared or reclaimable, and a later touch maps
// them again unchanged. Mappings with written pages (data, relocations) keep what was written
// (swapped, or left resident where there is no swap).
void pageOutLibrariesOfTheViews()
{
    static const char* const patterns[] = {
        "/libQt6Quick",
        "/libQt6Qml",
        "/libQt6OpenGL",
        "/qt6/qml/",
        "/libquorvel-views",
        "/libcurl",
        "/libssl",
        "/libcrypto",
        "/libgnutls",
        "/libnghttp2",
        "/librtmp",
        "/libssh2",
        "/libldap",
        "/liblber",
        "/libpsl",
        "/libp11-kit",
        "/libidn2",
        "/libnettle",
        "/libhogweed",
        "/libtasn1",
        "/libgmp",
        "/libunistring",
        "/libbrotli",
        "/libsasl2",
        // Qt Network, which QML brings, and what it links.
        "/libQt6Network",
        "/libkrb5",
        "/libgssapi",
        "/libk5crypto",
        "/libproxy",
        // What drawing the views' text and images opened: font files, fontconfig's caches,
        // Qt's image format plugins.
        "/fonts/",
        "/fontconfig/",
        "/plugins/imageformats/",
        "/libjpeg",
        // The rest of the transfer's TLS and Kerberos stack.
        "/libresolv",
        "/libkeyutils",
        "/libcom_err",
        // What an OpenGL renderer brought (Mesa's drivers, llvmpipe's LLVM).
        "/dri/",
        "/libLLVM",
        "/libgallium",
        "/libglapi",
        "_mesa.so",
        "/libdrm",
    };
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    struct Range {
        quintptr start = 0;
        quintptr end = 0;
        bool readOnly = false;
        bool fileOnly = false; // no private copy of any page
    };
    std::vector<Range> ranges;
    bool inMatch = false;
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray& line : lines) {
        // A mapping's header: "start-end perms offset dev inode path"; its fields follow.
        const qsizetype space = line.indexOf(' ');
        const qsizetype dash = line.indexOf('-');
        if (dash > 0 && space > dash && !line.endsWith(" kB")) {
            inMatch = false;
            const qsizetype slash = line.indexOf('/');
            if (slash < 0)
                continue;
            const QByteArray path = line.mid(slash);
            bool matches = false;
            for (const char* pattern : patterns)
                matches = matches || path.contains(pattern);
            bool okStart = false;
            bool okEnd = false;
            Range range;
            range.start = line.left(dash).toULongLong(&okStart, 16);
            range.end = line.mid(dash + 1, space - dash - 1).toULongLong(&okEnd, 16);
            if (!matches || !okStart || !okEnd || range.end <= range.start)
                continue;
            range.readOnly = line.mid(space + 1, 4).indexOf('w') < 0;
            ranges.push_back(range);
            inMatch = true;
        } else if (inMatch && line.startsWith("Anonymous:")) {
            ranges.back().fileOnly = line.mid(10).trimmed() == "0 kB";
        }
    }
    for (const Range& range : ranges) {
        void* start = reinterpret_cast<void*>(range.start);
        const size_t length = range.end - range.start;
        madvise(start, length, MADV_PAGEOUT);
        if (range.readOnly && range.fileOnly)
            madvise(start, length, MADV_DONTNEED);
    }
}

} // namespace

int ReleasableView::releaseDelayMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUORVEL_VIEW_RELEASE_DELAY_MS", &ok);
    return ok && ms >= 0 ? ms : 30'000;
}

bool ReleasableView::releaseHiddenViews()
{
    ReleaseState& state = releaseState();
    for (const ReleasableView* view : state.views)
        if (QWindow* window = view->viewWindow(); window && window->isVisible())
            return false;
    bool any = false;
    // A copy: releasing may end a controller's life through what it owned.
    const std::vector<ReleasableView*> views = state.views;
    for (ReleasableView* view : views)
        if (view->viewWindow()) {
            view->releaseView();
            any = true;
        }
    if (!any)
        return false;
    if (ViewLibrary* library = QuickWindowController::views())
        library->release();
    pageOutLibrariesOfTheViews();
    // And the pages of the libraries the tray uses too that only the views touched: text
    // shaping, glyphs, drawing.
    util::dropFilePagesAddedSinceRemembered();
    // What the views freed (and reading the mappings above took) goes back to the system
    // instead of waiting in the heap.
    malloc_trim(0);
    util::logLine(QStringLiteral("🧹 [Window] Released the views of the closed windows"));
    return true;
}

ReleasableView::ReleasableView()
{
    releaseState().views.push_back(this);
}

ReleasableView::~ReleasableView()
{
    auto& views = releaseState().views;
    std::erase(views, this);
}

void ReleasableView::watch(QWindow& window)
{
    static HideWatcher* watcher = new HideWatcher(QCoreApplication::instance());
    window.installEventFilter(watcher);
}

ViewLibrary* QuickWindowController::views()
{
    static ViewLibrary* const library = []() -> ViewLibrary* {
        QLibrary lib(viewLibraryPath());
        auto entry = reinterpret_cast<QuorvelViewLibraryEntry>(lib.resolve(viewLibraryEntryName));
        if (!entry) {
            util::logLine(QStringLiteral("❌ [Window] Cannot load the views: ") + lib.errorString());
            return nullptr;
        }
        // Kept loaded for the life of the process: Qt Quick does not come apart cleanly.
        ViewLibrary* views = entry();
        // Qt Quick, QML and the views are loaded and bound.
        util::dropRelocationTables();
        return views;
    }();
    return library;
}

QuickWindowController::QuickWindowController(const Options& options, QObject* parent)
    : QObject(parent), m_options(options)
{
    build();
}

QuickWindowController::~QuickWindowController() = default;

void QuickWindowController::build()
{
    ViewLibrary* library = views();
    if (!library)
        return;
    m_window = library->createView(m_options);
    if (!m_window)
        return;
    m_window->installEventFilter(this);
    watch(*m_window);
    if (m_position)
        m_window->setPosition(*m_position);
}

bool QuickWindowController::isReady() const
{
    ViewLibrary* library = views();
    return m_window && library && library->isReady(*m_window);
}

void QuickWindowController::center()
{
    if (!m_window)
        build();
    if (!m_window)
        return;
    QScreen* screen = placement::screenForFrame(std::nullopt);
    if (!screen)
        return;
    m_window->setScreen(screen);
    // The frame's margins are known once the window manager has framed the window (0 until
    // then, and the middle is a few pixels off).
    const QRect area = screen->availableGeometry();
    const QMargins frame = m_window->frameMargins();
    const QSize outer = m_window->size().grownBy(frame);
    const QRect placed = placement::centredInside(area, outer);
    if (area.contains(placed))
        m_window->setPosition(placed.topLeft() + QPoint(frame.left(), frame.top()));
    else // taller or wider than the screen: its title bar stays on it
        m_window->setFramePosition(placed.topLeft());
}

void QuickWindowController::showWindow()
{
    if (!m_window)
        build();
    if (!m_window)
        return;
    // Left on a screen that is gone since: back where it can be seen.
    if (!placement::isOnAScreen(m_window->frameGeometry()))
        center();
    if (m_window->windowStates() & Qt::WindowMinimized)
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

void QuickWindowController::close()
{
    if (m_window)
        m_window->close();
}

void QuickWindowController::releaseView()
{
    if (!m_window)
        return;
    // Shown again where the user left it.
    m_position = m_window->position();
    m_window.reset();
}

bool QuickWindowController::eventFilter(QObject* watched, QEvent* event)
{
    if (m_window && watched == m_window.get() && event->type() == QEvent::Close) {
        Q_EMIT windowWillClose(m_window.get());
        // Closing hides: a QWindow that takes its close event destroys its native window,
        // and the next showing would be a new window the window manager places afresh.
        m_window->hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
