/* Entry of Tavicast64: the start-up sequence of startup/program-entry.h.  The program
 * registers no main window of its own yet; the main window's subsystem registers its
 * factory (startup/main-window-factory.h). */
#include "program-entry.h"

int main(int argc, char **argv)
{
	return ProgramMain(argc, argv);
}
