/*
 * Builds an aravis ArvDevice subclass whose four memory and register handlers all forward to one
 * PortAccess function. NewPortDevice creates the object and hands it a heap copy of the function;
 * Finalize deletes that copy before the parent's finalize runs. A false return from the function
 * becomes a protocol-error GError.
 */
#include "genapi_consumer/AravisPortDevice.h"

#include <cstring>

namespace {

// parent comes first so a pointer to the object converts to and from ArvDevice and GObject.
struct PortDevice {
    ArvDevice parent;
    genapi_consumer::PortAccess* access;
};

struct PortDeviceClass {
    ArvDeviceClass parent_class;
};

// Defines port_device_get_type and port_device_parent_class; needs port_device_init and
// port_device_class_init below.
G_DEFINE_TYPE(PortDevice, port_device, ARV_TYPE_DEVICE)

gboolean Access(ArvDevice* device, guint64 address, guint32 size, void* buffer, bool write, GError** error) {
    // access is set by NewPortDevice straight after g_object_new, before aravis can call in.
    if ((*reinterpret_cast<PortDevice*>(device)->access)(address, buffer, size, write)) {
        return TRUE;
    }
    g_set_error(error, ARV_DEVICE_ERROR, ARV_DEVICE_ERROR_PROTOCOL_ERROR, "port %s of %u bytes at 0x%llx failed",
                write ? "write" : "read", size, static_cast<unsigned long long>(address));
    return FALSE;
}

gboolean ReadMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    return Access(device, address, size, buffer, false, error);
}

gboolean WriteMemory(ArvDevice* device, guint64 address, guint32 size, void* buffer, GError** error) {
    return Access(device, address, size, buffer, true, error);
}

gboolean ReadRegister(ArvDevice* device, guint64 address, guint32* value, GError** error) {
    // A register access is always 4 bytes.
    return Access(device, address, sizeof *value, value, false, error);
}

gboolean WriteRegister(ArvDevice* device, guint64 address, guint32 value, GError** error) {
    return Access(device, address, sizeof value, &value, true, error);
}

void Finalize(GObject* object) {
    // delete of a still-null access is harmless.
    delete reinterpret_cast<PortDevice*>(object)->access;
    G_OBJECT_CLASS(port_device_parent_class)->finalize(object);
}

void port_device_init(PortDevice* self) {
    self->access = nullptr;
}

void port_device_class_init(PortDeviceClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    ArvDeviceClass* device = ARV_DEVICE_CLASS(klass);
    device->read_memory = ReadMemory;
    device->write_memory = WriteMemory;
    device->read_register = ReadRegister;
    device->write_register = WriteRegister;
}

}  // namespace

namespace genapi_consumer {

ArvDevice* NewPortDevice(PortAccess access) {
    auto* device = static_cast<PortDevice*>(g_object_new(port_device_get_type(), nullptr));
    // The object owns this copy until Finalize.
    device->access = new PortAccess(std::move(access));
    return ARV_DEVICE(device);
}

}  // namespace genapi_consumer
