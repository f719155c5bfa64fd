/* The splash's life: creation from the run tree's picture, showing, and its end on the
 * main window. */
#include "pre-main-frame.h"

#include "application-dir.h"
#include "splash.h"

#include <QApplication>
#include <QCursor>

void PreMainFrame::CreateSplash()
{
	if (splash_)
		return;
	QString path = QString::fromStdString(LiveApplicationDir()) +
		       "/resources/pre-main-frame/welcome.png";
	splash_ = new Splash(QPixmap(path));
}

int PreMainFrame::ShowSplash()
{
	if (!splash_)
		return -1;
	splash_->show();
	splash_->setCursor(Qt::ArrowCursor);
	QApplication::processEvents();
	return 0;
}

int PreMainFrame::FinishSplash(QWidget *main_window)
{
	if (!splash_)
		return -1;
	splash_->finish(main_window);
	splash_->deleteLater();
	splash_ = nullptr;
	return 0;
}
