/* The camera-already-added notice. */
#include "wnd-camera-exists.h"

#include "live-dialog-style.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

// Builds a fixed-size modal-style notice whose single button closes it with an accepted result.
// The constructor assembles everything: message and button go into a column, the column into a
// shadowed panel, the panel into the dialog, and the click is wired last. No state is kept, so the
// result code is all a caller can read.
CWndCameraExists::CWndCameraExists(QWidget *parent) : QDialog(parent)
{
	MakeToolDialog(this);
	setFixedSize(258, 167);

	auto *message = new QLabel(QString::fromUtf8("你已添加此摄像头，<br>请勿重复添加"));
	message->setObjectName("camera_exists_message");
	message->setStyleSheet(QString::fromUtf8(
	    "background-color:#00000000;font-family:微软雅黑; font-weight:normal; "
	    "font-size:16px;color:rgba(0,0,0,1);line-height:22px;"));
	QToolButton *ok = CreateToolButton(
	    86, 36, QString::fromUtf8("确定"),
	    QString::fromUtf8("border-radius:18px;\tfont-family:微软雅黑; font-weight:normal; "
			      "font-size:13px;color:#FFFFFF;line-height:18px;\tbackground-color:"
			      "qlineargradient(spread:pad, x1:0, y1:0, x2:1, y2:0, stop:0 "
			      "rgba(255,69,166,255), stop:1 rgba(255,19,133,255));\t"));
	ok->setObjectName("camera_exists_ok");

	auto *inner = new QVBoxLayout();
	inner->setContentsMargins(0, 20, 0, 21);
	inner->addWidget(message, 0, Qt::AlignHCenter);
	inner->addSpacing(12);
	inner->addWidget(ok, 0, Qt::AlignHCenter);

	auto *panel = new QFrame();
	panel->setObjectName("dialog_panel");
	panel->setStyleSheet("background-color:rgba(242,242,242,0.97);border-radius:6px;");
	AddPanelShadow(panel);
	// The message and button have no parent until here: setting the layout makes the panel adopt
	// them, and the outer layout then puts the panel under the dialog, which destroys them all.
	panel->setLayout(inner);
	auto *outer = new QHBoxLayout(this);
	outer->setContentsMargins(2, 2, 2, 2);
	outer->addWidget(panel);

	connect(ok, &QToolButton::clicked, this, &CWndCameraExists::on_ok_clicked);
}

void CWndCameraExists::on_ok_clicked()
{
	accept();
}
