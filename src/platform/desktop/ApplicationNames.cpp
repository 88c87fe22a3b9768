// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/ApplicationNames.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

namespace platform::desktop {

namespace {

// de-AT (as Qt writes it) and its language alone, in the user's order.
QStringList userLanguages()
{
    QStringList languages;
    for (QString language : QLocale::system().uiLanguages()) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        if (!languages.contains(language))
            languages << language;
        const QString alone = language.section(QLatin1Char('_'), 0, 0);
        if (!languages.contains(alone))
            languages << alone;
    }
    return languages;
}

QString lookUp(const QStringList& ids)
{
    const QStringList folders =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& id : ids) {
        // An id is a file name here, never a path.
        if (id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
            continue;
        for (const QString& name : {id, id.toLower()}) {
            for (const QString& folder : folders) {
                QFile file(folder + QLatin1Char('/') + name + QStringLiteral(".desktop"));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QString found = entryName(file.read(256 * 1024), userLanguages());
                if (!found.isEmpty())
                    return found;
            }
        }
    }
    return {};
}

} // namespace

QString entryName(const QByteArray& entry, const QStringList& languages)
{
    bool inEntry = false;
    QString plain;
    QHash<QString, QString> translated;
    for (const QByteArray& raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            if (inEntry)
                break; // the group ends where the next begins
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || !line.startsWith("Name"))
            continue;
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1).trimmed());
        if (key == "Name")
            plain = value;
        else if (key.startsWith("Name[") && key.endsWith(']'))
            translated.insert(QString::fromUtf8(key.mid(5, key.size() - 6)), value);
    }
    for (const QString& language : languages) {
        // Name[de@euro] and the like are left out: the user's languages carry no modifier.
        if (const QString name = translated.value(language); !name.isEmpty())
            return name;
    }
    return plain;
}

QString applicationName(const QStringList& ids)
{
    // A program's entry does not change while it runs: each is read once.
    static QHash<QString, QString> known;
    const QString key = ids.join(QLatin1Char('\n'));
    if (const auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const QString name = lookUp(ids);
    known.insert(key, name);
    return name;
}

} // namespace platform::desktop
