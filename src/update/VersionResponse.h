// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The newest release, as the version endpoint describes it.
struct VersionData {
    QString currentVersion; // dot-separated numbers
    QString downloadUrl;
    QString releaseNotes;
    bool forceUpdate = false;
    QString minimumSupportedVersion;

    bool operator==(const VersionData&) const = default;
};

// The version endpoint's reply. Decoding is strict where the members are required ("success",
// and all five of "data" when "data" is there) and ignores members it does not know.
struct VersionResponse {
    bool success = false;
    std::optional<VersionData> data; // missing and null alike
    std::optional<QString> error;    // missing and null alike

    bool operator==(const VersionResponse&) const = default;

    // The decoded reply, or nothing with the reason in *error.
    static std::optional<VersionResponse> decode(const QByteArray& body, QString* error);
};
