// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariantMap>

namespace platform {

// What the build says about the program: its name, identifier and version, and how it was
// built. Only values fixed at build time, none of them secret (no address, path or key).
struct BundleInfo {
    // The release's version number, dot-separated.
    static constexpr const char* versionKey = "CFBundleShortVersionString";

    QVariantMap info;

    // The running program's, from the build.
    static BundleInfo main();
    // One line: {key = value; ...}, keys in order.
    QString description() const;
};

} // namespace platform
