/* A folder standing for /sys with chosen PCI devices, and an environment variable set for
 * one scope: how the NVENC tests give the adapter check the machine they want. */
#pragma once

#include <string>
#include <vector>

class FakeSysfs
{
      public:
	struct Device {
		const char *cls, *vendor, *device;
	};

	/* Devices (class, vendor, device; a null device leaves its file out); without the
	 * bus the folder has no PCI devices folder at all. */
	explicit FakeSysfs(const std::vector<Device> &devices, bool with_bus = true);
	~FakeSysfs();
	const char *root() const { return root_.c_str(); }

      private:
	std::string root_;
};

class ScopedEnv
{
      public:
	ScopedEnv(const char *name, const char *value);
	~ScopedEnv();

      private:
	std::string name_;
};
