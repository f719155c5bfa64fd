/* The NVIDIA adapter check over sysfs and the loading of the NVENC runtime. */
#include "nvenc-check.h"

#include "util/platform.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

constexpr uint32_t kNvidiaVendor = 0x10DE;

/* NVIDIA device ids without a usable encode unit. */
const uint32_t kExcluded[] = {
    0x1298, 0x1140, 0x1293, 0x1290, 0x0FE1, 0x0FDF, 0x1294, 0x1292, 0x0FE2, 0x0FE3, 0x1140,
    0x0FED, 0x1340, 0x1393, 0x1341, 0x1398, 0x1390, 0x1344, 0x1299, 0x134F, 0x134E, 0x1349,
    0x1346, 0x179C, 0x139C, 0x1347, 0x134D, 0x134B, 0x1399, 0x1348, 0x1D01, 0x0FC5, 0x174E,
    0x174D, 0x1D10, 0x1D12, 0x1D11, 0x1D13, 0x1D52, 0x1C94, 0x1F97, 0x137B, 0x1D33, 0x137A,
};

/* A hexadecimal number from a one-line sysfs file; false when unreadable. */
bool read_hex(const std::string &path, uint32_t *value)
{
	FILE *file = fopen(path.c_str(), "r");
	if (!file)
		return false;
	unsigned int v = 0;
	const bool ok = fscanf(file, "%x", &v) == 1;
	fclose(file);
	*value = v;
	return ok;
}

const char *env_or(const char *name, const char *fallback)
{
	const char *value = getenv(name);
	return value && *value ? value : fallback;
}

} // namespace

bool nvenc_device_excluded(uint32_t device_id)
{
	for (uint32_t id : kExcluded)
		if (id == device_id)
			return true;
	return false;
}

bool nvenc_device_check(const char *sysfs_root)
{
	const std::string folder = std::string(sysfs_root) + "/bus/pci/devices";
	DIR *dir = opendir(folder.c_str());
	if (!dir)
		return true;

	bool found = false;
	while (struct dirent *entry = readdir(dir)) {
		if (entry->d_name[0] == '.')
			continue;
		const std::string device = folder + "/" + entry->d_name;
		uint32_t cls, vendor, id;
		/* A device whose description cannot be read is skipped. */
		if (!read_hex(device + "/class", &cls) || !read_hex(device + "/vendor", &vendor) ||
		    !read_hex(device + "/device", &id))
			continue;
		if ((cls >> 16) == 0x03 && vendor == kNvidiaVendor && !nvenc_device_excluded(id)) {
			found = true;
			break;
		}
	}
	closedir(dir);
	return found;
}

void *nvenc_load_runtime(void)
{
	/* The Linux form of NVIDIA's encode runtime. */
	static void *runtime = nullptr;
	if (!runtime)
		runtime = os_dlopen(env_or("TAVI_NVENC_RUNTIME", "libnvidia-encode.so.1"));
	return runtime;
}

bool nvenc_supported(void)
{
	if (!nvenc_device_check(env_or("TAVI_SYSFS_ROOT", "/sys")))
		return false;
	return nvenc_load_runtime() != nullptr;
}
