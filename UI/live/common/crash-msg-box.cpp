/* CrashMsgBox: "系统崩溃，请您稍后进行重启" with an OK button. */
#include "crash-msg-box.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// Builds a fixed-size notice from child widgets placed by hand: a dark rounded card with a title
// picture, a centred text and one button. The button closes the window and then emits signal_ok.
CrashMsgBox::CrashMsgBox(QWidget *parent) : BaseWnd(parent)
{
	resize(274, 183);
	EnableShadow(this);
	SetMoveArea(this, QRect(0, 0, 274, 183));

	QWidget *background = new QWidget(this);
	background->setObjectName("crash_background");
	// Leaves a 10 px margin on each side (10 + 254 + 10 = 274, 10 + 163 + 10 = 183); the
	// geometries below are relative to this card.
	background->setGeometry(10, 10, 254, 163);
	// The leading dot matches plain QWidget objects but not subclasses, so the labels inside take
	// no card background.
	background->setStyleSheet(
	    ".QWidget{ background-color: #342d3d; border: none; border-radius:6px; }");

	QLabel *title = new QLabel(background);
	title->setObjectName("crash_title");
	title->setGeometry(67, 24, 120, 30);
	title->setPixmap(QPixmap(":/crash/images/res/crash/crash-title.png"));

	QLabel *text = new QLabel(background);
	text->setObjectName("crash_text");
	text->setGeometry(0, 73, 254, 23);
	text->setAlignment(Qt::AlignCenter);
	text->setStyleSheet(
	    "QLabel{color: #85818a; font-family: Microsoft YaHei; font-size: 12px;}");
	text->setText(QString::fromUtf8("系统崩溃，请您稍后进行重启"));

	QPushButton *ok = new QPushButton(QString::fromUtf8("确定"), background);
	ok->setObjectName("crash_ok");
	ok->setGeometry(77, 107, 100, 36);
	ok->setStyleSheet("QPushButton{background-color: #f32a79; border: none; border-radius: "
			  "18px; color: #ffffff; font-family: Microsoft YaHei; font-size: 12px; "
			  "font-weight: 500;}QPushButton:hover{background-color: #ff458e;}"
			  "QPushButton:pressed{background-color: #de1564;}");
	connect(ok, &QPushButton::clicked, this, [this]() {
		close();
		emit signal_ok();
	});
}
