/*
 * Offers each port access to the attached devices in the order they were attached until one claims
 * it, and keeps every access in a log that tests read back. IO_Port's inb and outb end here, so
 * the code under test shares one bus with the simulated devices.
 */
#include "tests/sim/port_bus.h"

#include <algorithm>

#include "machine/io_port.h"

Port_Bus& port_bus() {
    // Never destroyed: global destructors may still use it while the process exits.
    static auto& bus = *new Port_Bus;
    return bus;
}

void Port_Bus::detach(Simulated_Device* device) {
    devices.erase(std::remove(devices.begin(), devices.end(), device), devices.end());
}

int Port_Bus::read(int port) {
    int value = 0xff;
    for (auto* d : devices)
        if (d->read(port, value))
            break;
    value &= 0xff;
    log.push_back({false, port, value});
    return value;
}

void Port_Bus::write(int port, int value) {
    value &= 0xff;
    // Logged before a device sees it, so accesses made from a device's hook come after their
    // cause.
    log.push_back({true, port, value});
    for (auto* d : devices)
        if (d->write(port, value))
            break;
}

std::vector<int> Port_Bus::writes_to(int port) const {
    std::vector<int> out;
    for (auto& a : log)
        if (a.write && a.port == port)
            out.push_back(a.value);
    return out;
}

std::vector<Port_Access> Port_Bus::writes() const {
    std::vector<Port_Access> out;
    for (auto& a : log)
        if (a.write)
            out.push_back(a);
    return out;
}

void IO_Port::outb(int value) const {
    port_bus().write(port, value);
}

int IO_Port::inb() const {
    return port_bus().read(port);
}
