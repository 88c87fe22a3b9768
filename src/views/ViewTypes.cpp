// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ViewTypes.h"

#include <QJSEngine>

StorageManager* StorageManagerForeign::create(QQmlEngine*, QJSEngine*)
{
    StorageManager* store = &StorageManager::shared();
    QJSEngine::setObjectOwnership(store, QJSEngine::CppOwnership);
    return store;
}

UpdateService* UpdateServiceForeign::create(QQmlEngine*, QJSEngine*)
{
    UpdateService* service = &UpdateService::shared();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

SpringMotion* SpringMotionForeign::create(QQmlEngine*, QJSEngine*)
{
    auto* motion = new SpringMotion;
    QJSEngine::setObjectOwnership(motion, QJSEngine::JavaScriptOwnership);
    return motion;
}
