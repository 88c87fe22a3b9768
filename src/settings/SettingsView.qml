// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Quorvel

Item {
    id: root
    required property SettingsViewModel vm
    width: 480
    height: 580
}
