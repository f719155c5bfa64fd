/* Entry of Tavicast64: the start-up sequence of startup/program-entry.h with the main
 * window CMainFrame registered as its main-window factory. */
#include "mainframe.h"
#include "program-entry.h"

int main(int argc, char **argv)
{
	RegisterMainFrame();
	return ProgramMain(argc, argv);
}
