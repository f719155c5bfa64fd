/* The processor generation the encoder's limits depend on, from CPUID on every use (tests
 * can pin a value). */
#pragma once

enum qsv_cpu_platform {
	QSV_CPU_PLATFORM_UNKNOWN = 0,
	QSV_CPU_PLATFORM_BNL = 1,
	QSV_CPU_PLATFORM_SNB = 2,
	QSV_CPU_PLATFORM_IVB = 3,
	QSV_CPU_PLATFORM_SLM = 4,
	QSV_CPU_PLATFORM_CHT = 5,
	QSV_CPU_PLATFORM_HSW = 6,
	QSV_CPU_PLATFORM_BDW = 7,
	QSV_CPU_PLATFORM_SKL = 8,
	QSV_CPU_PLATFORM_APL = 9,
	QSV_CPU_PLATFORM_KBL = 10,
	QSV_CPU_PLATFORM_GLK = 11,
	QSV_CPU_PLATFORM_CNL = 12,
	QSV_CPU_PLATFORM_ICL = 13,
	QSV_CPU_PLATFORM_INTEL = 14,
};

/* The platform of a processor given its CPUID vendor string, display family and display
 * model. */
enum qsv_cpu_platform qsv_platform_from_cpuid(const char *vendor, int family, int model);

/* The platform of this machine, or the pinned one. */
enum qsv_cpu_platform qsv_get_cpu_platform(void);

/* Pins the answer of qsv_get_cpu_platform (tests); a negative value reads CPUID again. */
void qsv_pin_cpu_platform(int platform);
