// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/BundleInfo.h"

#include "BuildConfig.h"

#include <QStringList>

namespace platform {

BundleInfo BundleInfo::main()
{
    BundleInfo bundle;
    bundle.info = {
        {QStringLiteral("CFBundleName"), QStringLiteral("Quorvel")},
        {QStringLiteral("CFBundleIdentifier"), QStringLiteral("app.quorvel.Quorvel")},
        {QLatin1String(versionKey), QString::fromUtf8(build::version)},
        {QStringLiteral("BuildType"), QString::fromUtf8(build::buildType)},
        {QStringLiteral("Compiler"), QString::fromUtf8(build::compiler)},
        {QStringLiteral("QtVersion"), QStringLiteral(QT_VERSION_STR)},
    };
    return bundle;
}

QString BundleInfo::description() const
{
    QStringList entries;
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        entries << it.key() + QStringLiteral(" = ") + it.value().toString();
    return QStringLiteral("{") + entries.join(QStringLiteral("; ")) + QStringLiteral("}");
}

} // namespace platform
