/* The fake sysfs folder and the scoped environment variable of the NVENC tests. */
#include "fake-sysfs.h"

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// Builds a temporary tree of PCI device files, and sets an environment variable, each for the life
// of one object.
FakeSysfs::FakeSysfs(const std::vector<Device> &devices, bool with_bus)
{
	char tmpl[] = "/tmp/tavi-sysfs-XXXXXX";
	root_ = mkdtemp(tmpl);
	if (!with_bus)
		return;
	std::string dir = root_ + "/bus";
	mkdir(dir.c_str(), 0755);
	dir += "/pci";
	mkdir(dir.c_str(), 0755);
	dir += "/devices";
	mkdir(dir.c_str(), 0755);
	int n = 0;
	for (const Device &d : devices) {
		const std::string dev = dir + "/0000:0" + std::to_string(n++) + ":00.0";
		mkdir(dev.c_str(), 0755);
		std::ofstream(dev + "/class") << d.cls << "\n";
		std::ofstream(dev + "/vendor") << d.vendor << "\n";
		if (d.device)
			std::ofstream(dev + "/device") << d.device << "\n";
	}
}

FakeSysfs::~FakeSysfs()
{
	// FTW_DEPTH visits a folder's contents before the folder, as remove() fails on one that is not
	// empty; FTW_PHYS does not follow links.
	nftw(
	    root_.c_str(),
	    [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); },
	    16, FTW_DEPTH | FTW_PHYS);
}

ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
	setenv(name, value, 1);
}

ScopedEnv::~ScopedEnv()
{
	// Unset, not restored: a value from before the scope is lost.
	unsetenv(name_.c_str());
}
