/* A record of the calls the core made into a test module, read by the tests through the
 * module's exported test_journal(). */
#pragma once

#include <stdio.h>
#include <string.h>

static char journal[1024];

static void note(const char *what)
{
	size_t len = strlen(journal);
	snprintf(journal + len, sizeof(journal) - len, "%s%s", len ? " " : "", what);
}

__attribute__((visibility("default"))) const char *test_journal(void)
{
	return journal;
}
