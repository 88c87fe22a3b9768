// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Stream.h"

#include <boost/asio/any_io_executor.hpp>

#include <QStringList>

#include <memory>

namespace qserver {

// The demo's reply: the rewrite's pieces, one per delta, delayMs apart. Runs on the
// executor's thread: the one of the client connection it serves.
std::shared_ptr<Producer> makeDemoStream(const boost::asio::any_io_executor& executor,
                                         QStringList pieces, int delayMs);

} // namespace qserver
