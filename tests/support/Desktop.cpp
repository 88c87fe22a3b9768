// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Desktop.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtDebug>

#include <functional>

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <atspi/atspi.h>
#pragma pop_macro("signals")

// Xlib last: its macros (None, Bool, Status...) would clash with Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

namespace {

constexpr int pollMs = 25;

// Lets the event loop run for up to ms milliseconds.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        spin(int(qMin<qint64>(pollMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xffffffffffull, 16);
}

// ---- Xlib ----

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// A short-lived connection of our own; windows can vanish between two requests,
// so X errors are swallowed while it is open.
class XConnection {
public:
    XConnection() : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            m_previousHandler = XSetErrorHandler(ignoreXError);
    }
    ~XConnection()
    {
        if (!m_display)
            return;
        XSync(m_display, False);
        XSetErrorHandler(m_previousHandler);
        XCloseDisplay(m_display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    explicit operator bool() const { return m_display != nullptr; }
    Display* display() const { return m_display; }
    Window root() const { return DefaultRootWindow(m_display); }
    Atom atom(const char* name) const { return XInternAtom(m_display, name, False); }

    struct Property {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        QByteArray bytes; // format 32 items are C longs, as Xlib hands them out
    };

    std::optional<Property> property(Window window, Atom name, Atom type = AnyPropertyType) const
    {
        Atom actualType = 0;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, window, name, 0, 1 << 20, False, type, &actualType,
                               &actualFormat, &count, &after, &data) != Success)
            return std::nullopt;
        if (actualType == 0) {
            if (data)
                XFree(data);
            return std::nullopt;
        }
        Property p;
        p.type = actualType;
        p.format = actualFormat;
        p.count = count;
        const int itemSize = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        if (data) {
            p.bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count) * itemSize);
            XFree(data);
        }
        return p;
    }

    std::vector<unsigned long> cardinals(Window window, const char* name) const
    {
        std::vector<unsigned long> values;
        const auto p = property(window, atom(name));
        if (!p || p->format != 32)
            return values;
        const auto* items = reinterpret_cast<const unsigned long*>(p->bytes.constData());
        values.assign(items, items + p->count);
        return values;
    }

    QString name(Window window) const
    {
        if (const auto p = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
            p && p->format == 8)
            return QString::fromUtf8(p->bytes);
        if (const auto p = property(window, XA_WM_NAME); p && p->format == 8)
            return p->type == XA_STRING ? QString::fromLatin1(p->bytes)
                                        : QString::fromUtf8(p->bytes);
        return {};
    }

    QStringList wmClass(Window window) const
    {
        const auto p = property(window, XA_WM_CLASS, XA_STRING);
        if (!p)
            return {};
        QStringList parts;
        for (const QByteArray& part : p->bytes.split('\0'))
            if (!part.isEmpty())
                parts << QString::fromLatin1(part);
        return parts;
    }

    std::optional<XWindowAttributes> attributes(Window window) const
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_display, window, &a))
            return std::nullopt;
        return a;
    }

private:
    Display* m_display;
    int (*m_previousHandler)(Display*, XErrorEvent*) = nullptr;
};

// ---- AT-SPI (the test's own client, independent of the product's) ----

bool atspiReady()
{
    // The library's own call timeouts stay as they are: the product may run in
    // this process and set its own.
    static const bool ready = atspi_init() >= 0;
    return ready;
}

template <typename T> struct GObjectRef {
    T* p = nullptr;
    explicit GObjectRef(T* object) : p(object) {}
    ~GObjectRef()
    {
        if (p)
            g_object_unref(p);
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

void dropError(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

// Applications on the accessibility bus; the caller unrefs each.
std::vector<AtspiAccessible*> accessibleApplications()
{
    std::vector<AtspiAccessible*> apps;
    if (!atspiReady())
        return apps;
    GObjectRef<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return apps;
    // Fresh answers each time: the cache follows events only while GLib dispatches them.
    atspi_accessible_clear_cache(desktop.get());
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(desktop.get(), &error);
    dropError(error);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop.get(), i, &error);
        dropError(error);
        if (app)
            apps.push_back(app);
    }
    return apps;
}

AtspiAccessible* findFocusedText(AtspiAccessible* node, int depth, int& budget)
{
    if (!node || depth > 40 || --budget < 0)
        return nullptr;
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(node));
    if (states && atspi_state_set_contains(states.get(), ATSPI_STATE_FOCUSED) &&
        ATSPI_IS_TEXT(node)) {
        GArray* ifaces = atspi_accessible_get_interfaces(node);
        bool hasText = false;
        for (guint i = 0; ifaces && i < ifaces->len; ++i)
            hasText = hasText || qstrcmp(g_array_index(ifaces, gchar*, i), "Text") == 0;
        if (ifaces) {
            for (guint i = 0; i < ifaces->len; ++i)
                g_free(g_array_index(ifaces, gchar*, i));
            g_array_free(ifaces, TRUE);
        }
        if (hasText)
            return static_cast<AtspiAccessible*>(g_object_ref(node));
    }
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    dropError(error);
    for (int i = 0; i < count; ++i) {
        GObjectRef<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &error));
        dropError(error);
        if (AtspiAccessible* found = findFocusedText(child.get(), depth + 1, budget))
            return found;
    }
    return nullptr;
}

// The focused text element of the application with this pid, or null; caller unrefs.
AtspiAccessible* focusedTextOf(qint64 pid)
{
    AtspiAccessible* found = nullptr;
    for (AtspiAccessible* app : accessibleApplications()) {
        GError* error = nullptr;
        const qint64 appPid = atspi_accessible_get_process_id(app, &error);
        dropError(error);
        if (!found && appPid == pid) {
            int budget = 5000;
            found = findFocusedText(app, 0, budget);
        }
        g_object_unref(app);
    }
    return found;
}

std::optional<AccessibleText> readAccessibleText(AtspiAccessible* node)
{
    AtspiText* text = ATSPI_TEXT(node);
    GError* error = nullptr;
    const int count = atspi_text_get_character_count(text, &error);
    if (error) {
        dropError(error);
        return std::nullopt;
    }
    gchar* chars = atspi_text_get_text(text, 0, count, &error);
    if (error) {
        dropError(error);
        g_free(chars);
        return std::nullopt;
    }
    AccessibleText result;
    result.text = QString::fromUtf8(chars);
    g_free(chars);
    if (atspi_text_get_n_selections(text, &error) > 0 && !error) {
        AtspiRange* range = atspi_text_get_selection(text, 0, &error);
        if (range && !error && range->end_offset > range->start_offset) {
            result.selectionStart = range->start_offset;
            result.selectionEnd = range->end_offset;
        }
        g_free(range);
    }
    dropError(error);
    result.caret = atspi_text_get_caret_offset(text, &error);
    dropError(error);
    GObjectRef<AtspiStateSet> states(atspi_accessible_get_state_set(node));
    result.editable = states && atspi_state_set_contains(states.get(), ATSPI_STATE_EDITABLE);
    result.hasEditableText = ATSPI_IS_EDITABLE_TEXT(node);
    return result;
}

bool setAccessibleContents(qint64 pid, const QString& contents)
{
    AtspiAccessible* node = focusedTextOf(pid);
    if (!node)
        return false;
    GError* error = nullptr;
    bool ok = ATSPI_IS_EDITABLE_TEXT(node) &&
              atspi_editable_text_set_text_contents(ATSPI_EDITABLE_TEXT(node),
                                                    contents.toUtf8().constData(), &error);
    dropError(error);
    g_object_unref(node);
    return ok;
}

QDBusMessage a11yBusCall(const QString& interface, const QString& method, const QVariantList& args)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), interface, method);
    call.setArguments(args);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

} // namespace

// ---- ChildProcess -----------------------------------------------------------

ChildProcess::ChildProcess()
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process, [this] {
        append(QProcess::StandardOutput, m_process.readAllStandardOutput());
    });
    QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
                     [this] { append(QProcess::StandardError, m_process.readAllStandardError()); });
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::start(const QString& program, const QStringList& args,
                         const QMap<QString, QString>& env, const QStringList& unset)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset)
        environment.remove(name);
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, args);
    if (!m_process.waitForStarted(10000)) {
        qWarning().noquote() << "could not start" << program << ':' << m_process.errorString();
        return false;
    }
    return true;
}

qint64 ChildProcess::pid() const
{
    return m_process.processId();
}

bool ChildProcess::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

void ChildProcess::append(QProcess::ProcessChannel channel, const QByteArray& data)
{
    QMutexLocker lock(&m_mutex);
    m_output += data;
    (channel == QProcess::StandardOutput ? m_stdout : m_stderr) += data;
}

QByteArray ChildProcess::output() const
{
    QMutexLocker lock(&m_mutex);
    return m_output;
}

QByteArray ChildProcess::standardOutput() const
{
    QMutexLocker lock(&m_mutex);
    return m_stdout;
}

QByteArray ChildProcess::standardError() const
{
    QMutexLocker lock(&m_mutex);
    return m_stderr;
}

bool ChildProcess::waitForOutput(const QString& needle, int timeoutMs, qsizetype from)
{
    const QByteArray bytes = needle.toUtf8();
    return waitUntil(
        [&] {
            QMutexLocker lock(&m_mutex);
            return m_output.indexOf(bytes, from) >= 0;
        },
        timeoutMs);
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
}

int ChildProcess::exitCode() const
{
    return m_process.exitCode();
}

QProcess::ExitStatus ChildProcess::exitStatus() const
{
    return m_process.exitStatus();
}

void ChildProcess::write(const QByteArray& data)
{
    m_process.write(data);
}

void ChildProcess::closeWriteChannel()
{
    m_process.closeWriteChannel();
}

void ChildProcess::stop(int graceMs)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(graceMs)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// ---- run ----------------------------------------------------------------------

RunResult run(const QString& program, const QStringList& args, int timeoutMs,
              const QByteArray& input)
{
    RunResult result;
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted(10000)) {
        qWarning().noquote() << "could not start" << program << ':' << process.errorString();
        return result;
    }
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    // The event loop keeps running: the command may be asking this very process
    // (an X selection we own, a window of ours).
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        qWarning().noquote() << program << args.join(QLatin1Char(' ')) << "did not finish within"
                             << timeoutMs << "ms";
        process.kill();
        process.waitForFinished(5000);
        return result;
    }
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

// ---- Windows ------------------------------------------------------------------

std::optional<quint64> waitForWindow(const QString& nameOrClassRegex, int timeoutMs, qint64 pid)
{
    const QRegularExpression pattern(nameOrClassRegex);
    std::optional<quint64> found;
    waitUntil(
        [&] {
            XConnection x;
            if (!x)
                return false;
            for (unsigned long window : x.cardinals(x.root(), "_NET_CLIENT_LIST")) {
                const auto a = x.attributes(window);
                if (!a || a->map_state != IsViewable)
                    continue;
                if (pid != 0) {
                    const auto pids = x.cardinals(window, "_NET_WM_PID");
                    if (pids.empty() || qint64(pids.front()) != pid)
                        continue;
                }
                QStringList names = x.wmClass(window);
                names.prepend(x.name(window));
                for (const QString& name : names) {
                    if (pattern.match(name).hasMatch()) {
                        found = window;
                        return true;
                    }
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

std::optional<quint64> activeWindow()
{
    XConnection x;
    if (!x)
        return std::nullopt;
    const auto values = x.cardinals(x.root(), "_NET_ACTIVE_WINDOW");
    if (values.empty() || values.front() == 0)
        return std::nullopt;
    return values.front();
}

bool waitForActiveWindow(quint64 window, int timeoutMs)
{
    return waitUntil([&] { return activeWindow() == window; }, timeoutMs);
}

bool activateWindow(quint64 window, int timeoutMs)
{
    {
        XConnection x;
        if (!x)
            return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // source: a pager, which window managers obey
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
        XFlush(x.display());
    }
    return waitForActiveWindow(window, timeoutMs);
}

std::optional<qint64> windowPid(quint64 window)
{
    XConnection x;
    if (!x)
        return std::nullopt;
    const auto values = x.cardinals(Window(window), "_NET_WM_PID");
    if (values.empty())
        return std::nullopt;
    return qint64(values.front());
}

QString windowName(quint64 window)
{
    XConnection x;
    return x ? x.name(Window(window)) : QString();
}

QStringList windowClass(quint64 window)
{
    XConnection x;
    return x ? x.wmClass(Window(window)) : QStringList();
}

std::optional<QRect> windowGeometry(quint64 window)
{
    XConnection x;
    if (!x)
        return std::nullopt;
    const auto a = x.attributes(Window(window));
    if (!a)
        return std::nullopt;
    int rootX = 0, rootY = 0;
    Window child = 0;
    if (!XTranslateCoordinates(x.display(), Window(window), x.root(), 0, 0, &rootX, &rootY, &child))
        return std::nullopt;
    return QRect(rootX, rootY, a->width, a->height);
}

bool isMapped(quint64 window)
{
    XConnection x;
    if (!x)
        return false;
    const auto a = x.attributes(Window(window));
    return a && a->map_state == IsViewable;
}

bool windowExists(quint64 window)
{
    XConnection x;
    return x && x.attributes(Window(window)).has_value();
}

QString windowManagerName()
{
    XConnection x;
    if (!x)
        return {};
    const auto check = x.cardinals(x.root(), "_NET_SUPPORTING_WM_CHECK");
    if (check.empty())
        return {};
    return x.name(Window(check.front()));
}

// ---- Input --------------------------------------------------------------------

RunResult xdotool(const QStringList& args, int timeoutMs)
{
    return run(QStringLiteral("xdotool"), args, timeoutMs);
}

bool typeText(const QString& text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("12"),
                    QStringLiteral("--"), text},
                   30000)
        .ok();
}

bool key(const QString& combos)
{
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"),
                     QStringLiteral("--")};
    args += combos.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return xdotool(args).ok();
}

bool clickAt(int x, int y, int button, int count)
{
    // mousemove --sync waits for the pointer to move, forever if it is already there.
    xdotool(
        {QStringLiteral("mousemove"), QString::number(x > 0 ? x - 1 : x + 1), QString::number(y)});
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                    QString::number(y), QStringLiteral("click"), QStringLiteral("--repeat"),
                    QString::number(count), QStringLiteral("--delay"), QStringLiteral("80"),
                    QString::number(button)})
        .ok();
}

// ---- Clipboard ----------------------------------------------------------------

bool setClipboard(const QMap<QString, QByteArray>& formats)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qWarning("setClipboard needs a QGuiApplication (QTEST_MAIN in a GUI test)");
        return false;
    }
    auto* data = new QMimeData;
    for (auto it = formats.begin(); it != formats.end(); ++it)
        data->setData(it.key(), it.value());
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return waitUntil([&] { return clipboard->ownsClipboard(); }, 5000);
}

bool setClipboardText(const QString& text)
{
    return setClipboard({{QStringLiteral("text/plain"), text.toUtf8()}});
}

std::unique_ptr<ChildProcess> serveClipboard(const QByteArray& data, const QString& target)
{
    auto owner = std::make_unique<ChildProcess>();
    // -quiet keeps xclip in the foreground, so the test holds its pid.
    if (!owner->start(QStringLiteral("xclip"),
                      {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                       QStringLiteral("clipboard"), QStringLiteral("-t"), target,
                       QStringLiteral("-i")}))
        return nullptr;
    owner->write(data);
    owner->closeWriteChannel();
    if (!waitUntil([&] { return clipboardBytes(target, 2000) == data; }, 10000)) {
        qWarning("xclip did not take the clipboard");
        return nullptr;
    }
    return owner;
}

QStringList clipboardTargets(int timeoutMs)
{
    const RunResult r =
        run(QStringLiteral("xclip"),
            {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
             QStringLiteral("-t"), QStringLiteral("TARGETS")},
            timeoutMs);
    if (!r.ok())
        return {};
    return QString::fromUtf8(r.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace {
std::optional<QByteArray> selectionBytes(const char* selection, const QString& target,
                                         int timeoutMs)
{
    const RunResult r = run(QStringLiteral("xclip"),
                            {QStringLiteral("-o"), QStringLiteral("-selection"),
                             QLatin1String(selection), QStringLiteral("-t"), target},
                            timeoutMs);
    if (!r.ok())
        return std::nullopt;
    return r.standardOutput;
}
} // namespace

std::optional<QByteArray> clipboardBytes(const QString& mimeOrTarget, int timeoutMs)
{
    return selectionBytes("clipboard", mimeOrTarget, timeoutMs);
}

std::optional<QByteArray> primaryBytes(const QString& target, int timeoutMs)
{
    return selectionBytes("primary", target, timeoutMs);
}

// ---- Screenshots ----------------------------------------------------------------

QString screenshot(const QString& fileName, quint64 window)
{
    const QString dir = QStringLiteral(QUORVEL_BINARY_DIR "/screenshots");
    if (!QDir().mkpath(dir))
        return {};
    // Only a plain name: the picture always lands in the screenshots directory.
    QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty())
        return {};
    if (!name.endsWith(QLatin1String(".png")))
        name += QLatin1String(".png");
    const QString path = dir + QLatin1Char('/') + name;
    QFile::remove(path);
    const RunResult r = run(QStringLiteral("import"),
                            {QStringLiteral("-window"),
                             window ? QString::number(window) : QStringLiteral("root"), path},
                            20000);
    if (!r.ok() || !QFileInfo::exists(path)) {
        qWarning().noquote() << "screenshot failed:" << QString::fromLocal8Bit(r.standardError);
        return {};
    }
    return path;
}

// ---- Accessibility bus ------------------------------------------------------------

bool setAccessibilityEnabled(bool enabled)
{
    const QDBusMessage reply =
        a11yBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                     QVariant::fromValue(QDBusVariant(enabled))});
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning().noquote() << "setting IsEnabled failed:" << reply.errorMessage();
        return false;
    }
    return waitUntil([&] { return accessibilityEnabled() == enabled; }, 5000);
}

std::optional<bool> accessibilityEnabled()
{
    const QDBusMessage reply =
        a11yBusCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                    {QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

QString accessibilityBusAddress()
{
    const QDBusMessage reply =
        a11yBusCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toString();
}

std::optional<AccessibleText> focusedAccessibleText(qint64 pid, int timeoutMs)
{
    std::optional<AccessibleText> result;
    waitUntil(
        [&] {
            AtspiAccessible* node = focusedTextOf(pid);
            if (!node)
                return false;
            result = readAccessibleText(node);
            g_object_unref(node);
            return result.has_value();
        },
        timeoutMs);
    return result;
}

QString AccessibleText::selectedText() const
{
    if (selectionStart < 0)
        return {};
    // AT-SPI offsets count code points, QString indexes UTF-16 units.
    const QList<uint> codePoints = text.toUcs4();
    const qsizetype start = qMin<qsizetype>(selectionStart, codePoints.size());
    const qsizetype end = qBound<qsizetype>(start, selectionEnd, codePoints.size());
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()) + start,
                             end - start);
}

bool isAccessibleApplication(qint64 pid)
{
    bool found = false;
    for (AtspiAccessible* app : accessibleApplications()) {
        GError* error = nullptr;
        found = found || atspi_accessible_get_process_id(app, &error) == pid;
        dropError(error);
        g_object_unref(app);
    }
    return found;
}

// ---- Target programs --------------------------------------------------------------

namespace {

// Targets run as any desktop program would: accessibility on, UTF-8 locale, X11.
QMap<QString, QString> targetEnvironment()
{
    return {{QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")},
            {QStringLiteral("GDK_BACKEND"), QStringLiteral("x11")}};
}

const QStringList targetUnset{QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("GTK_A11Y"),
                              QStringLiteral("QT_ACCESSIBILITY")};

const char tkScript[] = R"tcl(
fconfigure stdout -encoding utf-8 -buffering line
set f [open $env(QUORVEL_TARGET_TEXT_FILE) r]
fconfigure $f -encoding utf-8
set text [read $f]
close $f
wm title . $env(QUORVEL_TARGET_TITLE)
entry .e -width 48
.e insert 0 $text
pack .e -padx 10 -pady 10
# Tk's X11 paste keeps the selection; replace it, as GTK and Qt entries do.
bind .e <<Paste>> {
    catch {%W delete sel.first sel.last}
    catch {%W insert insert [::tk::GetSelection %W CLIPBOARD]; tk::EntrySeeInsert %W}
    break
}
bind .e <Return> {puts "text: [string map {\\ \\\\ \n \\n} [%W get]]"}
bind .e <FocusIn> {puts focused}
focus -force .e
update
puts ready
)tcl";

QString decodeTkLine(const QString& line)
{
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == QLatin1Char('\\') && i + 1 < line.size()) {
            ++i;
            out += line[i] == QLatin1Char('n') ? QLatin1Char('\n') : line[i];
        } else {
            out += line[i];
        }
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// xterm's character cells: 60 columns, 8 rows, internal border 2 (see startTarget).
constexpr int terminalColumns = 60;
constexpr int terminalRows = 8;
constexpr int terminalBorder = 2;

std::optional<QPoint> terminalCell(quint64 window, int column, int row)
{
    const auto g = windowGeometry(window);
    if (!g)
        return std::nullopt;
    const double cw = double(g->width() - 2 * terminalBorder) / terminalColumns;
    const double ch = double(g->height() - 2 * terminalBorder) / terminalRows;
    return QPoint(g->x() + terminalBorder + int((column + 0.5) * cw),
                  g->y() + terminalBorder + int((row + 0.5) * ch));
}

} // namespace

std::unique_ptr<Target> startTarget(TargetKind kind, const QString& text, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&] { return int(qMax<qint64>(0, deadline.remainingTime())); };
    auto target = std::unique_ptr<Target>(new Target);
    target->m_kind = kind;
    target->m_dir = std::make_unique<QTemporaryDir>();
    target->m_process = std::make_unique<ChildProcess>();
    target->m_title = QStringLiteral("quorvel-target-") + randomSuffix();
    target->m_text = text;
    const QString dir = target->m_dir->path();
    ChildProcess& process = *target->m_process;
    QMap<QString, QString> env = targetEnvironment();
    auto fail = [&](const char* what) {
        qWarning().noquote() << "target" << int(kind) << "failed:" << what
                             << "\n  output:" << QString::fromUtf8(process.output()).left(2000);
        return std::unique_ptr<Target>();
    };

    QString windowPattern =
        QLatin1Char('^') + QRegularExpression::escape(target->m_title) + QLatin1Char('$');
    bool byPid = false;
    switch (kind) {
    case TargetKind::GtkEntry:
        if (!process.start(QStringLiteral("zenity"),
                           {QStringLiteral("--entry"), QStringLiteral("--title=") + target->m_title,
                            QStringLiteral("--text=Text:"), QStringLiteral("--entry-text=") + text},
                           env, targetUnset))
            return fail("start zenity --entry");
        break;
    case TargetKind::Gtk4Entry:
        // No GL under Xvfb worth waiting for.
        env.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
        if (!process.start(QStringLiteral("gtk4-demo"), {QStringLiteral("--run=entry_undo")}, env,
                           targetUnset))
            return fail("start gtk4-demo");
        windowPattern = QStringLiteral("^gtk4-demo$");
        byPid = true;
        break;
    case TargetKind::ReadOnlyText:
        if (!writeFile(dir + QStringLiteral("/text.txt"), text.toUtf8()))
            return fail("write the text file");
        if (!process.start(QStringLiteral("zenity"),
                           {QStringLiteral("--text-info"),
                            QStringLiteral("--title=") + target->m_title,
                            QStringLiteral("--filename=") + dir + QStringLiteral("/text.txt")},
                           env, targetUnset))
            return fail("start zenity --text-info");
        break;
    case TargetKind::NoAccessibilityEntry:
        if (!writeFile(dir + QStringLiteral("/target.tcl"), QByteArray(tkScript)) ||
            !writeFile(dir + QStringLiteral("/text.txt"), text.toUtf8()))
            return fail("write the Tk script");
        env.insert(QStringLiteral("QUORVEL_TARGET_TITLE"), target->m_title);
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT_FILE"), dir + QStringLiteral("/text.txt"));
        if (!process.start(QStringLiteral("wish"), {dir + QStringLiteral("/target.tcl")}, env,
                           targetUnset))
            return fail("start wish");
        break;
    case TargetKind::QtQuickField: {
        QString escaped = text;
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        const QByteArray qml =
            QStringLiteral(
                "import QtQuick\nimport QtQuick.Controls\n"
                "ApplicationWindow { visible: true; width: 420; height: 80; title: \"%1\"\n"
                "  TextField { anchors.fill: parent; focus: true; text: \"%2\" } }\n")
                .arg(target->m_title, escaped)
                .toUtf8();
        if (!writeFile(dir + QStringLiteral("/field.qml"), qml))
            return fail("write the QML file");
        if (!process.start(QStringLiteral("/usr/lib/qt6/bin/qml"),
                           {dir + QStringLiteral("/field.qml")}, env, targetUnset))
            return fail("start the qml viewer");
        break;
    }
    case TargetKind::Terminal:
        env.insert(QStringLiteral("QUORVEL_TARGET_TEXT"), text);
        env.insert(QStringLiteral("QUORVEL_TARGET_OUT"), dir + QStringLiteral("/typed.txt"));
        if (!process.start(QStringLiteral("xterm"),
                           {QStringLiteral("-T"), target->m_title, QStringLiteral("-fa"),
                            QStringLiteral("DejaVu Sans Mono"), QStringLiteral("-fs"),
                            QStringLiteral("11"), QStringLiteral("-geometry"),
                            QStringLiteral("%1x%2").arg(terminalColumns).arg(terminalRows),
                            QStringLiteral("-b"), QString::number(terminalBorder),
                            QStringLiteral("-e"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                            QStringLiteral("printf '%s\\n' \"$QUORVEL_TARGET_TEXT\"; exec cat > "
                                           "\"$QUORVEL_TARGET_OUT\"")},
                           env, targetUnset))
            return fail("start xterm");
        break;
    }

    const auto window = waitForWindow(windowPattern, remaining(), byPid ? process.pid() : 0);
    if (!window)
        return fail(
            process.isRunning()
                ? "no window appeared"
                : "the program ended before its window appeared (another gtk4-demo running?)");
    target->m_window = *window;
    if (!activateWindow(target->m_window, qMax(1, remaining())))
        return fail("its window did not become active");

    // Ready means the field itself can take keys.
    switch (kind) {
    case TargetKind::GtkEntry:
    case TargetKind::ReadOnlyText:
    case TargetKind::QtQuickField:
        if (!focusedAccessibleText(process.pid(), qMax(1, remaining())))
            return fail("its text field did not take the focus");
        break;
    case TargetKind::Gtk4Entry:
        if (!focusedAccessibleText(process.pid(), qMax(1, remaining())))
            return fail("its entry did not take the focus");
        if (!text.isEmpty()) {
            if (!setAccessibleContents(process.pid(), text))
                return fail("could not fill its entry");
            const bool filled = waitUntil(
                [&] {
                    const auto now = focusedAccessibleText(process.pid(), 500);
                    return now && now->text == text;
                },
                qMax(1, remaining()));
            if (!filled)
                return fail("its entry did not take the text");
        }
        break;
    case TargetKind::NoAccessibilityEntry:
        if (!process.waitForOutput(QStringLiteral("ready\n"), qMax(1, remaining())) ||
            !process.waitForOutput(QStringLiteral("focused\n"), qMax(1, remaining())))
            return fail("its entry did not take the focus");
        break;
    case TargetKind::Terminal:
        if (!waitUntil([&] { return QFileInfo::exists(dir + QStringLiteral("/typed.txt")); },
                       qMax(1, remaining())))
            return fail("cat did not start in the terminal");
        break;
    }
    return target;
}

std::unique_ptr<Target> startGtkEntry(const QString& text)
{
    return startTarget(TargetKind::GtkEntry, text);
}
std::unique_ptr<Target> startGtk4Entry(const QString& text)
{
    return startTarget(TargetKind::Gtk4Entry, text);
}
std::unique_ptr<Target> startReadOnlyA11yEntry(const QString& text)
{
    return startTarget(TargetKind::ReadOnlyText, text);
}
std::unique_ptr<Target> startNoAccessibilityEntry(const QString& text)
{
    return startTarget(TargetKind::NoAccessibilityEntry, text);
}
std::unique_ptr<Target> startTerminal(const QString& text)
{
    return startTarget(TargetKind::Terminal, text);
}
std::unique_ptr<Target> startQtQuickField(const QString& text)
{
    return startTarget(TargetKind::QtQuickField, text);
}

bool Target::selectAll()
{
    switch (m_kind) {
    case TargetKind::NoAccessibilityEntry:
        return key(QStringLiteral("ctrl+slash"));
    case TargetKind::Terminal: {
        // Triple-click selects the first line, the text printed there.
        const auto cell = terminalCell(m_window, 0, 0);
        return cell && clickAt(cell->x(), cell->y(), 1, 3);
    }
    default:
        return key(QStringLiteral("ctrl+a"));
    }
}

bool Target::selectLastWord()
{
    if (m_kind != TargetKind::Terminal)
        return key(QStringLiteral("End ctrl+shift+Left"));
    // The text was printed on the first row from column 0, one cell per character.
    const QString firstRow = m_text.left(terminalColumns).trimmed();
    const qsizetype start = firstRow.lastIndexOf(QLatin1Char(' ')) + 1;
    const qsizetype length = firstRow.size() - start;
    if (length <= 0)
        return false;
    const auto cell = terminalCell(m_window, int(start + length / 2), 0);
    return cell && clickAt(cell->x(), cell->y(), 1, 2);
}

std::optional<QString> Target::readFieldText(int timeoutMs)
{
    switch (m_kind) {
    case TargetKind::GtkEntry: {
        if (!key(QStringLiteral("Return")) || !m_process->waitForFinished(timeoutMs))
            return std::nullopt;
        QString out = QString::fromUtf8(m_process->standardOutput());
        if (out.endsWith(QLatin1Char('\n')))
            out.chop(1);
        return out;
    }
    case TargetKind::NoAccessibilityEntry: {
        const qsizetype from = m_process->output().size();
        if (!key(QStringLiteral("Return")) ||
            !m_process->waitForOutput(QStringLiteral("text: "), timeoutMs, from))
            return std::nullopt;
        QByteArray line;
        const bool complete = waitUntil(
            [&] {
                const QByteArray out = m_process->output();
                const qsizetype start = out.indexOf("text: ", from);
                const qsizetype end = out.indexOf('\n', start);
                if (end < 0)
                    return false;
                line = out.mid(start + 6, end - start - 6);
                return true;
            },
            timeoutMs);
        if (!complete)
            return std::nullopt;
        return decodeTkLine(QString::fromUtf8(line));
    }
    case TargetKind::Terminal: {
        const QString path = m_dir->path() + QStringLiteral("/typed.txt");
        auto readAll = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const qsizetype from = readAll().size();
        if (!key(QStringLiteral("Return")))
            return std::nullopt;
        QByteArray line;
        const bool complete = waitUntil(
            [&] {
                const QByteArray all = readAll();
                const qsizetype end = all.indexOf('\n', from);
                if (end < 0)
                    return false;
                line = all.mid(from, end - from);
                return true;
            },
            timeoutMs);
        if (!complete)
            return std::nullopt;
        return QString::fromUtf8(line);
    }
    case TargetKind::Gtk4Entry:
    case TargetKind::ReadOnlyText:
    case TargetKind::QtQuickField: {
        const auto state = focusedAccessibleText(m_process->pid(), timeoutMs);
        if (!state)
            return std::nullopt;
        return state->text;
    }
    }
    return std::nullopt;
}

} // namespace testsupport
