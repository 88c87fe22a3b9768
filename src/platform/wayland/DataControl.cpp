// SPDX-FileCopyrightText: 2026 Quorvel developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wayland/DataControl.h"

#include "platform/wayland/WaylandConnection.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <wayland-client.h>

namespace platform::wayland {

namespace {

// Both protocols name their generated code alike, <prefix>_<interface>_v1_<message>, with
// the same messages and arguments: one traits struct each binds those names, so that the
// client below is written once and the compiler checks every request and listener against
// the protocol's own types.
#define QUORVEL_DATA_CONTROL_TRAITS(Traits, prefix, label, newest, primary)                        \
    struct Traits {                                                                                \
        using Manager = prefix##_manager_v1;                                                       \
        using Device = prefix##_device_v1;                                                         \
        using Source = prefix##_source_v1;                                                         \
        using Offer = prefix##_offer_v1;                                                           \
        using DeviceListener = prefix##_device_v1_listener;                                        \
        using SourceListener = prefix##_source_v1_listener;                                        \
        using OfferListener = prefix##_offer_v1_listener;                                          \
        static constexpr const char* name = label;                                                 \
        static constexpr quint32 newestVersion = newest;                                           \
        static constexpr quint32 primarySince = primary;                                           \
        static const wl_interface* managerInterface() { return &prefix##_manager_v1_interface; }   \
        static Source* createSource(Manager* m)                                                    \
        {                                                                                          \
            return prefix##_manager_v1_create_data_source(m);                                      \
        }                                                                                          \
        static Device* getDevice(Manager* m, wl_seat* seat)                                        \
        {                                                                                          \
            return prefix##_manager_v1_get_data_device(m, seat);                                   \
        }                                                                                          \
        static void setSelection(Device* d, Source* s) { prefix##_device_v1_set_selection(d, s); } \
        static void offer(Source* s, const char* type) { prefix##_source_v1_offer(s, type); }      \
        static void receive(Offer* o, const char* type, int fd)                                    \
        {                                                                                          \
            prefix##_offer_v1_receive(o, type, fd);                                                \
        }                                                                                          \
        static void listen(Device* d, const DeviceListener* l, void* data)                         \
        {                                                                                          \
            prefix##_device_v1_add_listener(d, l, data);                                           \
        }                                                                                          \
        static void listen(Source* s, const SourceListener* l, void* data)                         \
        {                                                                                          \
            prefix##_source_v1_add_listener(s, l, data);                                           \
        }                                                                                          \
        static void listen(Offer* o, const OfferListener* l, void* data)                           \
        {                                                                                          \
            prefix##_offer_v1_add_listener(o, l, data);                                            \
        }                                                                                          \
        static void destroy(Manager* m) { prefix##_manager_v1_destroy(m); }                        \
        static void destroy(Device* d) { prefix##_device_v1_destroy(d); }                          \
        static void destroy(Source* s) { prefix##_source_v1_destroy(s); }                          \
        static void destroy(Offer* o) { prefix##_offer_v1_destroy(o); }                            \
    }

QUORVEL_DATA_CONTROL_TRAITS(ExtDataControl, ext_data_control, "ext-data-control-v1", 1,
                            EXT_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION_SINCE_VERSION);
QUORVEL_DATA_CONTROL_TRAITS(WlrDataControl, zwlr_data_control, "wlr-data-control-v1", 2,
                            ZWLR_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION_SINCE_VERSION);
#undef QUORVEL_DATA_CONTROL_TRAITS

template <typename P> class DataControlOf final : public DataControl {
public:
    using Offer = typename P::Offer;
    using Source = typename P::Source;

    static std::unique_ptr<DataControl> open(Connection& connection, DataControlEvents& events)
    {
        const quint32 offered = connection.versionOf(P::managerInterface()->name);
        if (!offered)
            return nullptr;
        const quint32 version = std::min(offered, P::newestVersion);
        auto* manager = connection.bind<typename P::Manager>(P::managerInterface(), version);
        if (!manager)
            return nullptr;
        return std::unique_ptr<DataControl>(
            new DataControlOf(manager, version, connection.seat(), events));
    }

    ~DataControlOf() override
    {
        destroyDevice();
        P::destroy(m_manager);
    }

    QString description() const override
    {
        QString text = QString::fromLatin1(P::name);
        if (P::newestVersion > 1)
            text += QStringLiteral(" version ") + QString::number(m_version);
        return text;
    }
    bool hasPrimarySelection() const override { return m_version >= P::primarySince; }
    bool hasDevice() const override { return m_device != nullptr; }

    DataSource* createSource() override
    {
        static const typename P::SourceListener listener = {.send = &onSend,
                                                            .cancelled = &onCancelled};
        Source* source = P::createSource(m_manager);
        if (source)
            P::listen(source, &listener, this);
        return handle(source);
    }
    void offer(DataSource* source, const char* type) override { P::offer(proxy(source), type); }
    void setSelection(DataSource* source) override { P::setSelection(m_device, proxy(source)); }
    void receive(DataOffer* offer, const char* type, int fd) override
    {
        P::receive(proxy(offer), type, fd);
    }
    void destroy(DataOffer* offer) override { P::destroy(proxy(offer)); }
    void destroy(DataSource* source) override { P::destroy(proxy(source)); }
    void destroyDevice() override
    {
        if (m_device)
            P::destroy(m_device);
        m_device = nullptr;
    }

private:
    DataControlOf(typename P::Manager* manager, quint32 version, wl_seat* seat,
                  DataControlEvents& events)
        : m_manager(manager), m_version(version), m_events(events)
    {
        static const typename P::DeviceListener listener = {.data_offer = &onDataOffer,
                                                            .selection = &onSelection,
                                                            .finished = &onFinished,
                                                            .primary_selection = &onPrimary};
        m_device = P::getDevice(m_manager, seat);
        P::listen(m_device, &listener, this);
    }

    // The handles are the proxies themselves, never looked into above this class.
    static DataOffer* handle(Offer* offer) { return reinterpret_cast<DataOffer*>(offer); }
    static DataSource* handle(Source* source) { return reinterpret_cast<DataSource*>(source); }
    static Offer* proxy(DataOffer* offer) { return reinterpret_cast<Offer*>(offer); }
    static Source* proxy(DataSource* source) { return reinterpret_cast<Source*>(source); }
    static DataControlEvents& events(void* data)
    {
        return static_cast<DataControlOf*>(data)->m_events;
    }

    static void onDataOffer(void* data, typename P::Device*, Offer* offer)
    {
        static const typename P::OfferListener listener = {.offer = &onOfferType};
        P::listen(offer, &listener, data);
        events(data).offered(handle(offer));
    }
    static void onOfferType(void* data, Offer* offer, const char* type)
    {
        events(data).offerType(handle(offer), type);
    }
    static void onSelection(void* data, typename P::Device*, Offer* offer)
    {
        events(data).selectionChanged(handle(offer));
    }
    static void onPrimary(void* data, typename P::Device*, Offer* offer)
    {
        events(data).primarySelectionChanged(handle(offer));
    }
    static void onFinished(void* data, typename P::Device*) { events(data).finished(); }
    static void onSend(void* data, Source* source, const char* type, int32_t fd)
    {
        events(data).send(handle(source), type, fd);
    }
    static void onCancelled(void* data, Source* source) { events(data).cancelled(handle(source)); }

    typename P::Manager* m_manager;
    typename P::Device* m_device = nullptr;
    quint32 m_version;
    DataControlEvents& m_events;
};

} // namespace

std::unique_ptr<DataControl> DataControl::open(Connection& connection, DataControlEvents& events)
{
    if (!connection.seat())
        return nullptr;
    if (auto control = DataControlOf<ExtDataControl>::open(connection, events))
        return control;
    return DataControlOf<WlrDataControl>::open(connection, events);
}

} // namespace platform::wayland
