/* bench-splash-window: creates and shows the studio's splash from the run tree, titled
 * "tavi-bench-splash" so the benchmark can find it, and waits to be ended. */
#include "pre-main-frame.h"
#include "splash.h"

#include <QApplication>

int main(int argc, char **argv)
{
	QApplication app(argc, argv);
	PreMainFrame &frame = Singleton<PreMainFrame>::get_instance();
	frame.CreateSplash();
	for (QWidget *w : QApplication::topLevelWidgets())
		if (dynamic_cast<Splash *>(w))
			w->setWindowTitle("tavi-bench-splash");
	frame.ShowSplash();
	return app.exec();
}
