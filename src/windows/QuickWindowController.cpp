// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/QuickWindowController.h"

#include "util/Log.h"
#include "windows/WindowPlacement.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <dlfcn.h>
#include <malloc.h>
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
    // What the views freed goes back to the system instead of waiting in the heap.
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
        return entry();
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
