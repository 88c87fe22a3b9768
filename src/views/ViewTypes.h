// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The core's models as the views see them. The core itself knows nothing of QML; these
// stand-ins declare its types to the QML module Quorvel.
#include "app/GlobalShortcut.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/SpringMotion.h"
#include "popup/PopupViewModel.h"
#include "settings/SettingsViewModel.h"
#include "store/StorageManager.h"
#include "update/UpdateService.h"

#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

struct ResultParagraphsForeign {
    Q_GADGET
    QML_FOREIGN(ResultParagraphs)
    QML_ANONYMOUS
};

struct PopupViewModelForeign {
    Q_GADGET
    QML_FOREIGN(PopupViewModel)
    QML_NAMED_ELEMENT(PopupViewModel)
    QML_UNCREATABLE("created by the popup window")
};

struct SettingsViewModelForeign {
    Q_GADGET
    QML_FOREIGN(SettingsViewModel)
    QML_NAMED_ELEMENT(SettingsViewModel)
    QML_UNCREATABLE("The settings window makes its model.")
};

struct GlobalShortcutForeign {
    Q_GADGET
    QML_FOREIGN(GlobalShortcut)
    QML_NAMED_ELEMENT(GlobalShortcut)
    QML_UNCREATABLE("the application's one shortcut")
};

struct OnboardingViewModelForeign {
    Q_GADGET
    QML_FOREIGN(OnboardingViewModel)
    QML_NAMED_ELEMENT(OnboardingViewModel)
    QML_UNCREATABLE("created by the onboarding window")
};

// The process's one instance, never handed to the script engine to collect.
struct StorageManagerForeign {
    Q_GADGET
    QML_FOREIGN(StorageManager)
    QML_NAMED_ELEMENT(StorageManager)
    QML_SINGLETON
public:
    static StorageManager* create(QQmlEngine*, QJSEngine*);
};

struct UpdateServiceForeign {
    Q_GADGET
    QML_FOREIGN(UpdateService)
    QML_NAMED_ELEMENT(UpdateService)
    QML_SINGLETON
public:
    static UpdateService* create(QQmlEngine*, QJSEngine*);
};

// One per engine, collected with it.
struct SpringMotionForeign {
    Q_GADGET
    QML_FOREIGN(SpringMotion)
    QML_NAMED_ELEMENT(SpringMotion)
    QML_SINGLETON
public:
    static SpringMotion* create(QQmlEngine*, QJSEngine*);
};
