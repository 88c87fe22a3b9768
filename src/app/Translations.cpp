// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QTranslator>

namespace translations {

namespace {

constexpr const char* folder = "quorvel/translations";

// Every translation says which way its layouts run; Qt mirrors the windows from it.
//: Translate this to "LTR" for a language written left to right, "RTL" for one written right
//: to left (Arabic, Hebrew): Quorvel's windows follow it.
[[maybe_unused]] constexpr const char* layoutDirection =
    QT_TRANSLATE_NOOP("QGuiApplication", "QT_LAYOUT_DIRECTION");

void addOnce(QStringList& paths, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (!clean.isEmpty() && !paths.contains(clean))
        paths.append(clean);
}

} // namespace

QStringList searchPaths()
{
    QStringList paths;
    addOnce(paths, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QLatin1Char('/') + QLatin1String(folder));
    addOnce(paths, QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") +
                       QLatin1String(folder));
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        addOnce(paths, data + QLatin1Char('/') + QLatin1String(folder));
    return paths;
}

QString install(QCoreApplication& app)
{
    // The user's languages in the order given; each finds a file for itself or for its
    // language without the region (de_AT finds quorvel_de.qm). English has a file of its own
    // (its plural forms), so "en:de" stays English.
    auto* own = new QTranslator(&app);
    const QStringList paths = searchPaths();
    bool loaded = false;
    for (const QString& language : QLocale::system().uiLanguages()) {
        const QLocale locale(language);
        for (const QString& path : paths) {
            if (own->load(locale, QStringLiteral("quorvel"), QStringLiteral("_"), path)) {
                loaded = true;
                break;
            }
        }
        if (loaded)
            break;
    }
    if (!loaded) {
        delete own;
        return {};
    }
    // Qt's own texts in the same language: the key names of the shortcut (Strg, Umschalt).
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(own->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    QCoreApplication::installTranslator(own);
    // The layout direction follows the translation once the language change is handled: at
    // once, so that the first window and the tray menu are built the right way round.
    QCoreApplication::sendPostedEvents(&app, QEvent::LanguageChange);
    return own->language();
}

} // namespace translations
