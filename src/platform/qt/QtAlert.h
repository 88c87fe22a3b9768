// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Alert.h"

namespace platform {

// The alert as a Qt message box, modal to the whole application.
class QtAlert final : public Alert {
public:
    int runModal(const AlertRequest& request) override;
};

} // namespace platform
