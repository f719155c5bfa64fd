/* The web engine's settings before the application object. */
#include "web-engine-setup.h"

#include <QCoreApplication>

#include <stdlib.h>
#include <unistd.h>

void PrepareWebEngine()
{
	QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
	if (geteuid() == 0)
		setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}
