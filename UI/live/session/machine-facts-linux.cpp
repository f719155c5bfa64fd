/* The real machine's processor words and network adapters: CPUID, getifaddrs, sysfs and
 * the kernel's routing table. */
#include "machine-identity.h"

#include <arpa/inet.h>
#include <cpuid.h>
#include <ifaddrs.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <net/if.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace
{

// ("eth0", "device") gives "/sys/class/net/eth0/device".
std::string SysfsNet(const std::string &name, const char *leaf)
{
	return "/sys/class/net/" + name + "/" + leaf;
}

/* "PCI bus device 0000:00:03.0" when the interface's device resolves under the PCI
 * tree of sysfs, else "<bus> bus device" (or "virtual device" without a device). */
std::string DescribeDevice(const std::string &name)
{
	// With a null buffer realpath allocates the result, which has to be freed. It returns null
	// when the link does not exist, as for bridges and other purely virtual interfaces.
	char *resolved = realpath(SysfsNet(name, "device").c_str(), nullptr);
	if (!resolved)
		return "virtual device";
	std::string device(resolved);
	free(resolved);
	// The prefix is 16 characters long. "/sys/devices/pci0000:00/0000:00:03.0" becomes "PCI bus
	// device 0000:00:03.0". The capitals matter: GetMacAddress looks for exactly "PCI".
	if (device.compare(0, 16, "/sys/devices/pci") == 0)
		return "PCI bus device " + device.substr(device.rfind('/') + 1);

	std::string bus = "other";
	// The link leads to the bus directory, so "/sys/bus/usb" gives "usb bus device". The resolved
	// path is absolute, so a slash is always found.
	if (char *sub = realpath(SysfsNet(name, "device/subsystem").c_str(), nullptr)) {
		bus = strrchr(sub, '/') + 1;
		free(sub);
	}
	return bus + " bus device";
}

bool IsWireless(const std::string &name)
{
	// The directory's presence is the whole test; its contents are not read.
	struct stat st;
	return stat(SysfsNet(name, "wireless").c_str(), &st) == 0;
}

std::string Ipv4Text(const struct sockaddr *addr)
{
	// The preset text stays for a null address or one of another family.
	char text[INET_ADDRSTRLEN] = "0.0.0.0";
	if (addr && addr->sa_family == AF_INET)
		inet_ntop(AF_INET, &((const struct sockaddr_in *)addr)->sin_addr, text,
			  sizeof(text));
	return text;
}

/* Interface name -> its first default gateway, from /proc/net/route. */
std::map<std::string, std::string> DefaultGateways()
{
	std::map<std::string, std::string> gateways;
	std::ifstream routes("/proc/net/route");
	std::string line;
	std::getline(routes, line); /* the column names */
	while (std::getline(routes, line)) {
		std::istringstream fields(line);
		std::string iface, destination, gateway;
		// An all-zero destination is the default route; short lines are skipped too.
		if (!(fields >> iface >> destination >> gateway) || destination != "00000000")
			continue;
		struct in_addr addr;
		// The kernel prints the network-order word as a host number, so the parsed value goes in
		// without a byte swap: on a little-endian machine "0101A8C0" is 192.168.1.1.
		addr.s_addr = (in_addr_t)strtoul(gateway.c_str(), nullptr, 16);
		char text[INET_ADDRSTRLEN];
		// emplace does not overwrite, so the first default route of an interface wins.
		if (inet_ntop(AF_INET, &addr, text, sizeof(text)))
			gateways.emplace(iface, text);
	}
	return gateways;
}

} // namespace

void ReadCpuid(uint32_t leaf, uint32_t regs[4])
{
	unsigned a = 0, b = 0, c = 0, d = 0;
	__cpuid(leaf, a, b, c, d);
	regs[0] = a;
	regs[1] = b;
	regs[2] = c;
	regs[3] = d;
}

bool ListNetAdapters(std::vector<NetAdapter> &adapters)
{
	struct ifaddrs *list = nullptr;
	if (getifaddrs(&list) != 0)
		return false;

	// getifaddrs gives one entry per address, so an interface appears several times. The first
	// pass makes an adapter from each link-layer entry, the second adds the IPv4 addresses by
	// name. Positions are kept rather than pointers, because the vector moves its elements as it
	// grows.
	std::map<std::string, size_t> index;
	for (struct ifaddrs *e = list; e; e = e->ifa_next) {
		if (!e->ifa_addr || e->ifa_addr->sa_family != AF_PACKET ||
		    (e->ifa_flags & IFF_LOOPBACK))
			continue;
		auto *ll = (const struct sockaddr_ll *)e->ifa_addr;
		if (ll->sll_hatype == ARPHRD_LOOPBACK || index.count(e->ifa_name))
			continue;
		NetAdapter adapter;
		adapter.name = e->ifa_name;
		adapter.description = DescribeDevice(adapter.name);
		// sll_addr holds 8 bytes while the stated length can be larger (20 for InfiniBand), so the
		// copy stops at the array's end.
		size_t len =
		    ll->sll_halen < sizeof(ll->sll_addr) ? ll->sll_halen : sizeof(ll->sll_addr);
		adapter.address.assign(ll->sll_addr, ll->sll_addr + len);
		// Tested before the hardware type, since wireless interfaces usually report ARPHRD_ETHER
		// as well.
		if (IsWireless(adapter.name))
			adapter.type = NET_ADAPTER_WIFI;
		else if (ll->sll_hatype == ARPHRD_ETHER)
			adapter.type = NET_ADAPTER_ETHERNET;
		// Must come before the push: size() is then the new element's position, and the name has
		// not been moved away.
		index[adapter.name] = adapters.size();
		adapters.push_back(std::move(adapter));
	}
	for (struct ifaddrs *e = list; e; e = e->ifa_next) {
		if (!e->ifa_addr || e->ifa_addr->sa_family != AF_INET)
			continue;
		auto it = index.find(e->ifa_name);
		if (it != index.end())
			adapters[it->second].ipv4.emplace_back(Ipv4Text(e->ifa_addr),
							       Ipv4Text(e->ifa_netmask));
	}
	freeifaddrs(list);

	const auto gateways = DefaultGateways();
	for (NetAdapter &adapter : adapters) {
		// Added only after all entries were seen, so an adapter with a real address does not get
		// the placeholder.
		if (adapter.ipv4.empty())
			adapter.ipv4.emplace_back("0.0.0.0", "0.0.0.0");
		auto gw = gateways.find(adapter.name);
		if (gw != gateways.end())
			adapter.gateway = gw->second;
	}
	return true;
}
