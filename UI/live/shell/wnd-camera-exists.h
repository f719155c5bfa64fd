/* CWndCameraExists: the notice that a camera is already in the scene.  Interface thread. */
#pragma once

#include <QDialog>

class CWndCameraExists : public QDialog
{
	Q_OBJECT

      public:
	explicit CWndCameraExists(QWidget *parent);

      public slots:
	void on_ok_clicked();
};
