// The process-wide copy of the host's command line.
#include "zub-internal.h"

#include <string.h>

static struct zub_cmdline_args cmdline_args = {0, nullptr};

void zub_set_cmdline_args(int argc, const char *const *argv)
{
	if (cmdline_args.argc != 0 || argc <= 0 || !argv)
		return;

	/* One block: argc + 1 pointers, then every text with its terminator, in order. */
	size_t total = 0;
	for (int i = 0; i < argc; i++)
		total += strlen(argv[i] ? argv[i] : "") + 1;

	size_t table = sizeof(char *) * (size_t)(argc + 1);
	char **copy = static_cast<char **>(bmalloc(table + total));
	char *text = reinterpret_cast<char *>(copy) + table;
	for (int i = 0; i < argc; i++) {
		const char *arg = argv[i] ? argv[i] : "";
		size_t len = strlen(arg) + 1;
		memcpy(text, arg, len);
		copy[i] = text;
		text += len;
	}
	copy[argc] = nullptr;

	cmdline_args.argc = argc;
	cmdline_args.argv = copy;
}

struct zub_cmdline_args zub_get_cmdline_args(void)
{
	return cmdline_args;
}

void zub_clear_cmdline_args(void)
{
	bfree(cmdline_args.argv);
	cmdline_args.argc = 0;
	cmdline_args.argv = nullptr;
}
