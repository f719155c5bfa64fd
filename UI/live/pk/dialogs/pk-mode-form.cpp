/* The form shared by the arena and link dialogs. */
#include "pk-mode-form.h"

#include "base-wnd.h"
#include "pk-dialog-res.h"
#include "pk-link-btn.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSize>
#include <QVBoxLayout>

const char *const kPkDialogStyle =
    "#title_widget { background-color: #342d3d; border-top-left-radius: 6px; "
    "border-top-right-radius: 6px; }"
    "#content_widget { background-color: #342d3d; border-bottom-left-radius: 6px; "
    "border-bottom-right-radius: 6px; }"
    "#lb_title { font-family: Microsoft YaHei; font-size: 12px; color: rgba(255, 255, 255, "
    "230); font-weight: 600; }"
    "#btn_close { border-image: url(:/res/images/res/pk/close.png); }"
    "#btn_help { border-image: url(:/res/images/res/pk/help.png); }"
    "PKOD_LinkDlg_Btn { background-color: #413a4b; border-radius: 4px; }"
    "PKOD_LinkDlg_Btn:checked { background-color: #342d3d; border: 2px solid rgba(243, 42, "
    "121, 0.8); }"
    "#btn_start, #btn_cancle { background-color: #f32a79; border-radius: 18px; font-family: "
    "Microsoft YaHei; font-size: 12px; color: white; font-weight: 500; }"
    "#lb_red_point { background-color: #f32a79; border-radius: 3px; }"
    "#lian_sheng_lb { color: #85818a; font-size: 10px; }";

static QPushButton *Button(QWidget *parent, const char *name)
{
	auto *button = new QPushButton(parent);
	button->setObjectName(name);
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

QVBoxLayout *BuildPkDialogMain(QDialog *dialog, const QSize &size, const char *style)
{
	InitPkDialogResources();
	dialog->resize(size);
	dialog->setWindowTitle("Dialog");
	dialog->setStyleSheet(style);
	auto *outer = new QVBoxLayout(dialog);
	outer->setObjectName("verticalLayout_2");
	outer->setSpacing(0);
	outer->setContentsMargins(10, 10, 10, 10);
	auto *main = new QWidget(dialog);
	main->setObjectName("main_widget");
	outer->addWidget(main);
	auto *column = new QVBoxLayout(main);
	column->setObjectName("verticalLayout");
	column->setSpacing(0);
	column->setContentsMargins(0, 0, 0, 0);
	return column;
}

PkModeForm BuildPkModeForm(QDialog *dialog, const QString &title, const char *leftName,
			   const char *rightName, bool linkForm)
{
	PkModeForm f;
	/* The outer layout puts main_widget at 10, 10, 240x292. */
	QVBoxLayout *column = BuildPkDialogMain(dialog, QSize(260, 312), kPkDialogStyle);
	f.main_widget = column->parentWidget();

	f.title_widget = new QWidget(f.main_widget);
	f.title_widget->setObjectName("title_widget");
	f.title_widget->setAttribute(Qt::WA_StyledBackground);
	f.title_widget->setFixedHeight(36);
	auto *row = new QHBoxLayout(f.title_widget);
	row->setSpacing(8);
	row->setContentsMargins(linkForm ? 12 : 36, 8, 12, 8);
	f.lb_title = new QLabel(title, f.title_widget);
	f.lb_title->setObjectName("lb_title");
	f.lb_title->setAlignment(linkForm ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
	row->addWidget(f.lb_title, 1);
	if (linkForm) {
		f.btn_help = Button(f.title_widget, "btn_help");
		f.btn_help->setFixedSize(20, 20);
		row->addWidget(f.btn_help);
	}
	f.btn_close = Button(f.title_widget, "btn_close");
	f.btn_close->setFixedSize(20, 20);
	row->addWidget(f.btn_close);
	column->addWidget(f.title_widget);

	f.content_widget = new QWidget(f.main_widget);
	f.content_widget->setObjectName("content_widget");
	f.content_widget->setAttribute(Qt::WA_StyledBackground);
	column->addWidget(f.content_widget, 1);
	f.left = new PKOD_LinkDlg_Btn(f.content_widget);
	f.left->setObjectName(leftName);
	f.left->setGeometry(15, 15, 100, 147);
	f.right = new PKOD_LinkDlg_Btn(f.content_widget);
	f.right->setObjectName(rightName);
	f.right->setGeometry(125, 15, 100, 147);
	f.btn_start = Button(f.content_widget, "btn_start");
	f.btn_start->setGeometry(40, 188, 160, 36);
	f.btn_start->setText(QString::fromUtf8("开始匹配"));
	f.lb_red_point = new QLabel(f.content_widget);
	f.lb_red_point->setObjectName("lb_red_point");
	f.lb_red_point->setGeometry(199, 35, 6, 6);
	f.lb_red_point->hide();
	f.lian_sheng_lb = new QLabel(f.content_widget);
	f.lian_sheng_lb->setObjectName("lian_sheng_lb");
	f.lian_sheng_lb->setGeometry(0, 230, 240, 14);
	f.lian_sheng_lb->setAlignment(Qt::AlignCenter);
	f.lian_sheng_lb->setTextFormat(Qt::PlainText);
	return f;
}

void ApplyPkModeChrome(QDialog *dialog)
{
	BaseWnd::EnableShadow(dialog);
	BaseWnd::ShowBottomArrow(dialog, 100);
	BaseWnd::SetBottomArrowSpace(dialog, 10);
}

void HideOnForeignActivation(QDialog *dialog, QEvent *event)
{
	if (event->type() != QEvent::ActivationChange)
		return;
	/* A window of the dialog's own (the box telling why its start failed) leaves it
	 * where it is, for the host to try again. */
	for (QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget())
		if (w == dialog)
			return;
	if (QApplication::activeWindow())
		dialog->hide();
}
