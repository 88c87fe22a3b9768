// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/UpdateService.h"

UpdateService& UpdateService::shared()
{
    static UpdateService* instance = new UpdateService;
    return *instance;
}

void UpdateService::checkForUpdates(bool) {}

void UpdateService::openDownloadURL() {}
