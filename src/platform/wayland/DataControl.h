// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>

namespace platform::wayland {

class Connection;

// One offer or one source of the data-control protocol in use; opaque above this layer,
// where only their identity counts.
struct DataOffer;
struct DataSource;

// What the compositor tells a data-control client, whichever protocol carries it.
class DataControlEvents {
public:
    // A new offer; its types follow, then the selection event that names it.
    virtual void offered(DataOffer* offer) = 0;
    virtual void offerType(DataOffer* offer, const char* mimeType) = 0;
    // The seat's clipboard now holds the offer (nullptr: nothing).
    virtual void selectionChanged(DataOffer* offer) = 0;
    virtual void primarySelectionChanged(DataOffer* offer) = 0;
    // The device is no longer valid (the seat went away).
    virtual void finished() = 0;
    // A program reads one type of the source: fd is the reader's end, to be closed.
    virtual void send(DataSource* source, const char* mimeType, int fd) = 0;
    // Another selection replaced the source.
    virtual void cancelled(DataSource* source) = 0;

protected:
    ~DataControlEvents() = default;
};

// The data-control protocol of a clipboard manager: ext-data-control-v1 where the compositor
// has it, else zwlr_data_control_manager_v1 (up to version 2), with the device of the
// connection's seat. The two have the same messages; this hides which one is in use.
class DataControl {
public:
    // Binds the protocol and makes the device; nullptr without a seat or either protocol.
    // The events arrive as the connection dispatches them.
    static std::unique_ptr<DataControl> open(Connection& connection, DataControlEvents& events);
    // Destroys the device (unless destroyDevice() did) and the manager.
    virtual ~DataControl() = default;

    // "ext-data-control-v1", or "wlr-data-control-v1 version N".
    virtual QString description() const = 0;
    virtual bool hasPrimarySelection() const = 0;
    virtual bool hasDevice() const = 0;

    // A new source of ours; its events go to the same DataControlEvents.
    virtual DataSource* createSource() = 0;
    virtual void offer(DataSource* source, const char* mimeType) = 0;
    virtual void setSelection(DataSource* source) = 0;
    // Asks the offer's owner to write that type into fd (the caller still closes its copy).
    virtual void receive(DataOffer* offer, const char* mimeType, int fd) = 0;
    virtual void destroy(DataOffer* offer) = 0;
    virtual void destroy(DataSource* source) = 0;
    virtual void destroyDevice() = 0;
};

} // namespace platform::wayland
