// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

// Quorvel in the user's language: its own texts (the core's and the views') and Qt's, from
// the first of the user's languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) that Quorvel has a
// translation for. Installed before any window or menu is built; English where none fits.
namespace translations {

// The folders a translation is looked for in, first wins: the user's own data folder, the
// installed program's share/quorvel/translations, then the desktop's other data folders.
QStringList searchPaths();

// Loads and installs the translators into app. Returns the language loaded ("de"), or an
// empty text when Quorvel speaks its source English.
QString install(QCoreApplication& app);

} // namespace translations
