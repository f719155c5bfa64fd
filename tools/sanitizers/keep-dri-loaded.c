/* Preloaded into the address-sanitizer test runs: Mesa's DRI drivers stay loaded when
 * EGL or GLX lets them go at exit.  A driver keeps some allocations of its own reachable
 * only from its globals; once it is unloaded, LeakSanitizer no longer sees those globals
 * and reports the blocks (two of 56 bytes from "<unknown module>") as leaked.  Kept
 * loaded, they are seen as the driver's, and a real leak still shows with its stack. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void *handle)
{
	static int (*next)(void *);
	if (!next)
		next = (int (*)(void *))dlsym(RTLD_NEXT, "dlclose");
	struct link_map *map = NULL;
	if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
	    strstr(map->l_name, "/dri/") && strstr(map->l_name, "_dri.so"))
		return 0;
	return next(handle);
}
