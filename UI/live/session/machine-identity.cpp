/* The machine identity over the seam of processor words and adapters. */
#include "machine-identity.h"

#include "encrypt-decrypted.h"

#include "util/base.h"

#include <mutex>

namespace
{

constexpr size_t kIdentityCapacity = 4096;

// Guards source, which one thread may replace while another copies it.
std::mutex source_mutex;
MachineFactsSource source;

// Returns a copy so that the lock is released before the functions run; a slow adapter query then
// holds nobody up.
MachineFactsSource CurrentSource()
{
	std::lock_guard<std::mutex> lock(source_mutex);
	return source;
}

void Cpuid(uint32_t leaf, uint32_t regs[4])
{
	MachineFactsSource s = CurrentSource();
	// Each member is chosen on its own: a source with only cpuid set still lists the real
	// adapters.
	if (s.cpuid)
		s.cpuid(leaf, regs);
	else
		ReadCpuid(leaf, regs);
}

bool Adapters(std::vector<NetAdapter> &adapters)
{
	MachineFactsSource s = CurrentSource();
	return s.list_adapters ? s.list_adapters(adapters) : ListNetAdapters(adapters);
}

// Lowest byte first whatever the host's byte order: 0x04030201 is stored as 01 02 03 04.
void AppendWord(uint8_t *buffer, size_t &length, uint32_t word)
{
	for (int i = 0; i < 4; i++)
		buffer[length++] = (uint8_t)(word >> (8 * i));
}

} // namespace

void SetMachineFactsSource(MachineFactsSource replacement)
{
	std::lock_guard<std::mutex> lock(source_mutex);
	source = std::move(replacement);
}

bool AppendCpuIdentity(uint8_t *buffer, size_t &length)
{
	enum { EAX, EBX, ECX, EDX };
	uint32_t vendor[4] = {0, 0, 0, 0};
	uint32_t features[4] = {0, 0, 0, 0};
	Cpuid(0, vendor);
	Cpuid(1, features);
	AppendWord(buffer, length, features[EDX]);
	AppendWord(buffer, length, vendor[EBX]);
	// EBX, EDX, ECX is the order in which CPUID spells the vendor text, not the register order of
	// the array.
	AppendWord(buffer, length, vendor[EDX]);
	AppendWord(buffer, length, vendor[ECX]);
	return true;
}

std::string GetMacAddress()
{
	std::vector<uint8_t> buffer(kIdentityCapacity, 0);
	size_t length = 0;
	AppendCpuIdentity(buffer.data(), length);

	std::vector<NetAdapter> adapters;
	if (Adapters(adapters)) {
		for (const NetAdapter &adapter : adapters) {
			// Stops before the length would reach the capacity: at 4090 a 6-byte address makes
			// 4096 and ends the loop.
			if (length + adapter.address.size() >= kIdentityCapacity)
				break;
			if (adapter.description.find("PCI") == std::string::npos)
				continue;
			for (uint8_t b : adapter.address)
				buffer[length++] = b;
		}
	}
	// One 6-byte PCI address after the 16 processor bytes makes 22 bytes, so 32 characters. The
	// text serves as the key of the saved account, so any change to the bytes or their order makes
	// earlier saved accounts unreadable.
	return Base64EncodeOneLine(buffer.data(), length);
}

std::string GetNetworkType()
{
	std::vector<NetAdapter> adapters;
	if (!Adapters(adapters))
		return "";

	// All adapters are looked at before deciding, so the list order does not affect the answer.
	bool ethernet = false, wifi = false, other = false;
	for (const NetAdapter &adapter : adapters) {
		blog(LOG_DEBUG, "网卡类型：%d, description：%s, name: %s", adapter.type,
		     adapter.description.c_str(), adapter.name.c_str());
		for (const auto &ip : adapter.ipv4) {
			blog(LOG_DEBUG, "IpAddress: %s, IpMask:%s, GatewayList:%s",
			     ip.first.c_str(), ip.second.c_str(), adapter.gateway.c_str());
			if (ip.first == "0.0.0.0")
				continue;
			if (adapter.type == NET_ADAPTER_ETHERNET)
				ethernet = true;
			else if (adapter.type == NET_ADAPTER_WIFI)
				wifi = true;
			else
				other = true;
		}
	}
	if (ethernet)
		return "Ethernet";
	if (wifi)
		return "Wifi";
	if (other)
		return "Other";
	return "";
}
