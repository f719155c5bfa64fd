/* The machine identity that the saved account's key is made from, and the kind of network
 * in use.
 *
 * Identity bytes: CPUID leaf 1 EDX (4 bytes, little-endian), the CPUID leaf 0 vendor text
 * (EBX, EDX, ECX), then the hardware address of every network adapter whose description
 * contains "PCI" (case-sensitive), in list order; at most 4096 bytes.  The text is those
 * bytes in Base64 on one line (24 characters without a PCI adapter).
 *
 * The processor words and the adapter list come through a seam that tests fill; by
 * default they are the real machine's: CPUID through <cpuid.h>, and the adapters from
 * getifaddrs' link-layer entries in interface order, loopback left out, described as
 * "PCI bus device <address>" when the interface's device in sysfs sits on a PCI bus.
 * No state is kept between calls; any thread. */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

/* Adapter kinds, numbered as the adapter query of the original platform numbers them. */
enum NetAdapterType {
	NET_ADAPTER_OTHER = 1,
	NET_ADAPTER_ETHERNET = 6,
	NET_ADAPTER_WIFI = 71,
};

struct NetAdapter {
	std::string name;        /* "eth0" */
	std::string description; /* what the "PCI" test reads */
	std::vector<uint8_t> address;
	int type = NET_ADAPTER_OTHER;
	/* IPv4 address and mask texts; {"0.0.0.0", "0.0.0.0"} for an adapter without one. */
	std::vector<std::pair<std::string, std::string>> ipv4;
	std::string gateway = "0.0.0.0"; /* the first default gateway */
};

struct MachineFactsSource {
	/* regs = {EAX, EBX, ECX, EDX} of CPUID leaf `leaf`. */
	std::function<void(uint32_t leaf, uint32_t regs[4])> cpuid;
	/* The adapters in list order; false when the query failed (nothing is added). */
	std::function<bool(std::vector<NetAdapter> &adapters)> list_adapters;
};

/* Replaces the source (empty members: the real machine's).  Meant for tests, before the
 * calls it should affect. */
void SetMachineFactsSource(MachineFactsSource source);

/* The real machine's facts, whatever source is set. */
void ReadCpuid(uint32_t leaf, uint32_t regs[4]);
bool ListNetAdapters(std::vector<NetAdapter> &adapters);

/* Appends the 16 processor bytes (leaf 1 EDX, then the vendor text) at buffer + length
 * and advances length by 16; true.  The buffer must have room for them. */
bool AppendCpuIdentity(uint8_t *buffer, size_t &length);

/* The machine identity text. */
std::string GetMacAddress();

/* "Ethernet" when an Ethernet adapter has an address other than 0.0.0.0, else "Wifi"
 * for a wireless one, else "Other" for any other kind, else "" (also when the query
 * failed).  Lists every adapter and address to the debug log. */
std::string GetNetworkType();
