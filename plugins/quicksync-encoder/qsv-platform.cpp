/* Processor generation from CPUID. */
#include "qsv-platform.h"

#include <cpuid.h>
#include <cstring>

// Turns CPUID data into a processor generation whose numeric order callers can compare.
// qsv_get_cpu_platform returns a pinned value if there is one; otherwise it reads vendor, family
// and model and looks them up with qsv_platform_from_cpuid. A negative value here means that
// nothing is pinned.
static int pinned = -1;

enum qsv_cpu_platform qsv_platform_from_cpuid(const char *vendor, int family, int model)
{
	if (strcmp(vendor, "GenuineIntel") != 0 || family != 6)
		return QSV_CPU_PLATFORM_UNKNOWN;

	static const struct {
		int model;
		enum qsv_cpu_platform platform;
	} models[] = {
	    {0x1C, QSV_CPU_PLATFORM_BNL}, {0x26, QSV_CPU_PLATFORM_BNL}, {0x27, QSV_CPU_PLATFORM_BNL},
	    {0x35, QSV_CPU_PLATFORM_BNL}, {0x36, QSV_CPU_PLATFORM_BNL}, {0x2A, QSV_CPU_PLATFORM_SNB},
	    {0x2D, QSV_CPU_PLATFORM_SNB}, {0x3A, QSV_CPU_PLATFORM_IVB}, {0x3E, QSV_CPU_PLATFORM_IVB},
	    {0x37, QSV_CPU_PLATFORM_SLM}, {0x4A, QSV_CPU_PLATFORM_SLM}, {0x4D, QSV_CPU_PLATFORM_SLM},
	    {0x5A, QSV_CPU_PLATFORM_SLM}, {0x5D, QSV_CPU_PLATFORM_SLM}, {0x4C, QSV_CPU_PLATFORM_CHT},
	    {0x3C, QSV_CPU_PLATFORM_HSW}, {0x3F, QSV_CPU_PLATFORM_HSW}, {0x45, QSV_CPU_PLATFORM_HSW},
	    {0x46, QSV_CPU_PLATFORM_HSW}, {0x3D, QSV_CPU_PLATFORM_BDW}, {0x47, QSV_CPU_PLATFORM_BDW},
	    {0x4F, QSV_CPU_PLATFORM_BDW}, {0x56, QSV_CPU_PLATFORM_BDW}, {0x4E, QSV_CPU_PLATFORM_SKL},
	    {0x5E, QSV_CPU_PLATFORM_SKL}, {0x5C, QSV_CPU_PLATFORM_APL}, {0x8E, QSV_CPU_PLATFORM_KBL},
	    {0x9E, QSV_CPU_PLATFORM_KBL}, {0x7A, QSV_CPU_PLATFORM_GLK}, {0x66, QSV_CPU_PLATFORM_CNL},
	    {0x7D, QSV_CPU_PLATFORM_ICL}, {0x7E, QSV_CPU_PLATFORM_ICL},
	};
	for (const auto &m : models)
		if (m.model == model)
			return m.platform;
	// An unlisted model of family 6 gets the highest value, 14, so it passes every "at least"
	// comparison.
	return QSV_CPU_PLATFORM_INTEL;
}

enum qsv_cpu_platform qsv_get_cpu_platform(void)
{
	if (pinned >= 0)
		return (enum qsv_cpu_platform)pinned;

	unsigned a, b, c, d;
	char vendor[13] = {};
	if (!__get_cpuid(0, &a, &b, &c, &d))
		return QSV_CPU_PLATFORM_UNKNOWN;
	// CPUID spells the vendor in the order EBX, EDX, ECX. The array's thirteenth byte stays zero
	// and ends the string.
	memcpy(vendor, &b, 4);
	memcpy(vendor + 4, &d, 4);
	memcpy(vendor + 8, &c, 4);
	if (!__get_cpuid(1, &a, &b, &c, &d))
		return QSV_CPU_PLATFORM_UNKNOWN;
	int family = (int)(((a >> 8) & 0xF) + ((a >> 20) & 0xFF));
	// The extended model becomes the high digit: a signature of 0x506E3 gives family 6 and model
	// 0x5E, which is SKL.
	int model = (int)(((a >> 12) & 0xF0) | ((a >> 4) & 0xF));
	return qsv_platform_from_cpuid(vendor, family, model);
}

void qsv_pin_cpu_platform(int platform)
{
	pinned = platform;
}
