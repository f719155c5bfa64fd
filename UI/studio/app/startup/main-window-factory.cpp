/* The registered main-window factory. */
#include "main-window-factory.h"

// Holds one factory pointer, null until registered; a later registration replaces it.
static MainWindowFactory registered;

void RegisterMainWindowFactory(MainWindowFactory factory)
{
	registered = factory;
}

MainWindowFactory GetMainWindowFactory()
{
	return registered;
}
