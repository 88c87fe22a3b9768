// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Quorvel's whole command line: nothing (start, or show the running one), --settings,
// --rewrite, --undo, --quit, --help. A second start hands its request to the running Quorvel over
// the session bus and ends.
namespace commandline {

enum class Request { Start, Settings, Rewrite, Undo, Quit, Help };

struct Parsed {
    Request request = Request::Start;
    QString error; // not empty: the arguments were refused, for this reason
};

// The arguments after the program's name.
Parsed parse(const QStringList& arguments);
QString helpText();

// Whether a Quorvel owns its name on the session bus. Needs a Qt application object.
bool isRunning();

// Hands the request to the running Quorvel and waits for it to be done (for Quit: until
// that Quorvel has ended). Returns the process's exit status; says what went wrong on stderr
// (for Undo, also that there was nothing to undo).
int forward(Request request);

} // namespace commandline
