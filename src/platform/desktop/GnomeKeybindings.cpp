// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/GnomeKeybindings.h"

#include "platform/Shortcut.h"
#include "util/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>

// GLib names a structure field "signals", which Qt defines as a keyword.
#undef signals
#include <gio/gio.h>
#define signals Q_SIGNALS

namespace platform {

namespace {

constexpr const char* mediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* customSchema =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* customPathBase =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
constexpr const char* listKey = "custom-keybindings";
constexpr const char* ownName = "Quorvel";

// Where GNOME keeps the shortcuts of its own: the window manager's, the shell's, mutter's and
// the settings daemon's.
constexpr const char* bindingSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.shell.keybindings",
    mediaKeys,
};

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, GObjectDeleter>;

struct SchemaDeleter {
    void operator()(GSettingsSchema* schema) const { g_settings_schema_unref(schema); }
};
using Schema = std::unique_ptr<GSettingsSchema, SchemaDeleter>;

// GSettings aborts the program for a schema that is not installed: look it up first.
Schema lookup(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    return Schema(source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr);
}

Settings open(const char* id, const QByteArray& path = {})
{
    Schema schema = lookup(id);
    if (!schema)
        return nullptr;
    return Settings(
        g_settings_new_full(schema.get(), nullptr, path.isEmpty() ? nullptr : path.constData()));
}

QString takeString(gchar* text)
{
    const QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

QStringList takeStrv(gchar** list)
{
    QStringList result;
    for (gchar** item = list; item && *item; ++item)
        result.append(QString::fromUtf8(*item));
    g_strfreev(list);
    return result;
}

// The accelerators a key holds: a list in GNOME 43, a single text in older settings daemons.
QStringList acceleratorsOf(GSettings* settings, const char* key)
{
    GVariant* value = g_settings_get_value(settings, key);
    QStringList accelerators;
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
        accelerators.append(QString::fromUtf8(g_variant_get_string(value, nullptr)));
    else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY))
        accelerators = takeStrv(g_variant_dup_strv(value, nullptr));
    g_variant_unref(value);
    return accelerators;
}

bool holds(const QStringList& accelerators, QKeyCombination keys)
{
    for (const QString& accelerator : accelerators) {
        const auto bound = shortcut::fromGnomeAccelerator(accelerator);
        if (bound && shortcut::sameKeys(*bound, keys))
            return true;
    }
    return false;
}

} // namespace

GnomeKeybindings::GnomeKeybindings(QString executable)
    : m_executable(executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                        : std::move(executable))
{}

bool GnomeKeybindings::isAvailable()
{
    const QStringList desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return desktops.contains(QLatin1String("GNOME"), Qt::CaseInsensitive) && lookup(mediaKeys) &&
           lookup(customSchema);
}

QString GnomeKeybindings::command() const
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("quorvel"));
    const bool found = !onPath.isEmpty() && QFileInfo(onPath).canonicalFilePath() ==
                                                QFileInfo(m_executable).canonicalFilePath();
    if (found)
        return QStringLiteral("quorvel --rewrite");
    // The path may hold blanks or quotes: GNOME splits the command as a shell would.
    gchar* quoted = g_shell_quote(m_executable.toUtf8().constData());
    return takeString(quoted) + QStringLiteral(" --rewrite");
}

QList<GnomeKeybindings::Entry> GnomeKeybindings::entries() const
{
    QList<Entry> entries;
    Settings list = open(mediaKeys);
    if (!list)
        return entries;
    for (const QString& path : takeStrv(g_settings_get_strv(list.get(), listKey))) {
        Settings entry = open(customSchema, path.toUtf8());
        if (!entry)
            continue;
        entries.append({path, takeString(g_settings_get_string(entry.get(), "name")),
                        takeString(g_settings_get_string(entry.get(), "command")),
                        takeString(g_settings_get_string(entry.get(), "binding"))});
    }
    return entries;
}

bool GnomeKeybindings::isOwn(const Entry& entry) const
{
    if (entry.name == QLatin1String(ownName))
        return true;
    gint argc = 0;
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(entry.command.toUtf8().constData(), &argc, &argv, nullptr))
        return false;
    const QStringList words = takeStrv(argv);
    return words.size() == 2 && words.at(1) == QLatin1String("--rewrite") &&
           QFileInfo(words.at(0)).fileName() == QLatin1String("quorvel");
}

QString GnomeKeybindings::holderOf(QKeyCombination keys)
{
    for (const Entry& entry : entries()) {
        if (!isOwn(entry) && holds({entry.binding}, keys))
            return entry.name.isEmpty() ? entry.command : entry.name;
    }
    for (const char* id : bindingSchemas) {
        Schema schema = lookup(id);
        if (!schema)
            continue;
        Settings settings(g_settings_new_full(schema.get(), nullptr, nullptr));
        gchar** names = g_settings_schema_list_keys(schema.get());
        QString holder;
        for (gchar** name = names; name && *name && holder.isEmpty(); ++name) {
            if (qstrcmp(*name, listKey) == 0 || !holds(acceleratorsOf(settings.get(), *name), keys))
                continue;
            GSettingsSchemaKey* key = g_settings_schema_get_key(schema.get(), *name);
            const char* summary = g_settings_schema_key_get_summary(key);
            holder = summary && *summary ? QString::fromUtf8(summary) : QString::fromUtf8(*name);
            g_settings_schema_key_unref(key);
        }
        g_strfreev(names);
        if (!holder.isEmpty())
            return holder;
    }
    return {};
}

std::optional<QKeyCombination> GnomeKeybindings::ownBinding()
{
    for (const Entry& entry : entries()) {
        if (isOwn(entry))
            return shortcut::fromGnomeAccelerator(entry.binding);
    }
    return std::nullopt;
}

bool GnomeKeybindings::bind(QKeyCombination keys, QString* error)
{
    Settings list = open(mediaKeys);
    if (!list || !lookup(customSchema)) {
        if (error)
            *error = QCoreApplication::translate("GnomeKeybindings",
                                                 "GNOME's keyboard settings are not installed.");
        return false;
    }
    QString path;
    for (const Entry& entry : entries()) {
        if (path.isEmpty() && isOwn(entry))
            path = entry.path;
    }
    const bool added = path.isEmpty();
    if (added) {
        // The first free "customN", as GNOME's Settings names them.
        const QStringList listed = takeStrv(g_settings_get_strv(list.get(), listKey));
        for (int n = 0; path.isEmpty(); ++n) {
            const QString candidate =
                QLatin1String(customPathBase) + QStringLiteral("custom%1/").arg(n);
            if (!listed.contains(candidate))
                path = candidate;
        }
    }
    // The entry first: the settings daemon reads it as soon as its path is listed.
    Settings entry = open(customSchema, path.toUtf8());
    const QByteArray accelerator = shortcut::gnomeAccelerator(keys).toUtf8();
    const bool written =
        g_settings_set_string(entry.get(), "name", ownName) &&
        g_settings_set_string(entry.get(), "command", command().toUtf8().constData()) &&
        g_settings_set_string(entry.get(), "binding", accelerator.constData());
    bool listedNow = true;
    if (written && added) {
        QStringList all = takeStrv(g_settings_get_strv(list.get(), listKey));
        all.append(path);
        QList<QByteArray> bytes;
        for (const QString& p : std::as_const(all))
            bytes.append(p.toUtf8());
        std::vector<const gchar*> strv;
        for (const QByteArray& b : std::as_const(bytes))
            strv.push_back(b.constData());
        strv.push_back(nullptr);
        listedNow = g_settings_set_strv(list.get(), listKey, strv.data());
    }
    g_settings_sync();
    if (!written || !listedNow) {
        if (error)
            *error = QCoreApplication::translate("GnomeKeybindings",
                                                 "GNOME's keyboard settings could not be written.");
        return false;
    }
    util::logLine(QStringLiteral("✅ [Shortcut] GNOME runs \"%1\" on %2 (%3)")
                      .arg(command(), QString::fromUtf8(accelerator), path));
    return true;
}

} // namespace platform
