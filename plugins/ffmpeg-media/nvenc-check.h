/* Whether NVENC can be offered on this machine: an NVIDIA display adapter with an encode
 * unit, found among the PCI devices that sysfs lists, and NVIDIA's encode runtime.
 *
 * Both places are settable for tests: the environment variable "TAVI_SYSFS_ROOT" names
 * the folder that stands for "/sys", and "TAVI_NVENC_RUNTIME" the runtime library (a
 * path, or a name the loader searches). */
#pragma once

#include <cstdint>

/* True when the NVIDIA device id has no usable encode unit. */
bool nvenc_device_excluded(uint32_t device_id);

/* The adapter check over <sysfs_root>/bus/pci/devices: passes at the first display
 * device (class 0x03xxxx) of vendor 0x10DE whose device id is not excluded.  A machine
 * whose device list cannot be read at all counts as passed, as the check cannot tell;
 * one that lists no such adapter fails.  Start-up thread. */
bool nvenc_device_check(const char *sysfs_root);

/* Loads the encode runtime with os_dlopen (kept loaded for the direct encoder); null when
 * it does not load.  Start-up thread. */
void *nvenc_load_runtime(void);

/* The adapter check with the settable root, then the runtime.  Start-up thread. */
bool nvenc_supported(void);
