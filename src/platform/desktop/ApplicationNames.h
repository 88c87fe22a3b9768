// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform::desktop {

// The name the desktop shows for a program (its desktop entry's Name, in the user's language),
// found from what its window says of it: an application id ("org.gnome.TextEditor"), a
// desktop file's name, or a window class ("Geany"), tried in the order given, each as written
// and in lower case. Empty when no entry is installed under any of them.
QString applicationName(const QStringList& ids);

// The Name of the [Desktop Entry] group of a desktop file's text, for the first of `languages`
// ("de_AT", "de") that has one, else the untranslated one.
QString entryName(const QByteArray& entry, const QStringList& languages);

} // namespace platform::desktop
