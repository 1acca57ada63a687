#pragma once
// The host's stand-in for the PC's I/O space: IO_Port reads and writes land here,
// are logged in order, and are answered by whichever simulated device claims the port.
#include <vector>

struct Port_Access {
    bool write;
    int port;
    int value;
    bool operator==(const Port_Access& o) const {
        return write == o.write && port == o.port && value == o.value;
    }
};

class Simulated_Device {
public:
    virtual ~Simulated_Device() = default;
    // Return true when the device owns the port.
    virtual bool read(int port, int& value) = 0;
    virtual bool write(int port, int value) = 0;
};

class Port_Bus {
public:
    std::vector<Port_Access> log;
    std::vector<Simulated_Device*> devices;

    void attach(Simulated_Device* device) { devices.push_back(device); }
    void detach(Simulated_Device* device);
    // An unclaimed port reads as a floating bus, 0xFF.
    int read(int port);
    void write(int port, int value);
    // Bytes written to one port, in order.
    std::vector<int> writes_to(int port) const;
    // Writes only, in order, as (port, value) pairs.
    std::vector<Port_Access> writes() const;
    void clear_log() { log.clear(); }
};

Port_Bus& port_bus();

// Attaches a device for the lifetime of a test scope.
class Attached {
    Simulated_Device& device;

public:
    explicit Attached(Simulated_Device& d) : device(d) { port_bus().attach(&device); }
    ~Attached() { port_bus().detach(&device); }
};
