/* Styles and widget factories of the small live dialogs. */
#include "live-dialog-style.h"

#include "compositor-watch.h"
#include "title-bar.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QToolButton>

namespace
{

// Builds style sheets and ready-made widgets from which the dialogs are put together. The style
// functions fill numbered placeholders in a template. The button, check box and row factories
// return objects without a parent, so the caller has to place them in a layout or own them. A
// panel is a child of the dialog from the start; it gets its shadow and then takes over the layout
// passed in.
QString ButtonStyle(const char *from, const char *to)
{
	return QString(
		   "QToolButton{background-color:qlineargradient(spread:pad, x1:0, y1:0, x2:1, "
		   "y2:0, stop:0 %1, stop:0.5 %2);border-radius:5px;border-style:outset;"
		   "border-width:0px;font-size:13px;font-weight:400;color:rgba(212,212,212,0.8);"
		   "line-height:18px;}"
		   "QToolButton:hover{background-color:rgba(80,80,80,1);"
		   "color:rgba(212,212,212,0.9);}"
		   "QToolButton:pressed{background-color:rgba(80,80,80,1);"
		   "color:rgba(212,212,212,0.9);border-style:inset;}")
	    .arg(from, to);
}

} // namespace

QString DialogTextStyle(int size, int weight, const char *colour, const char *background,
			bool cn_family)
{
	const char *family = cn_family ? "微软雅黑" : "Microsoft YaHei";
	// Each single arg call fills the lowest placeholder left, so the order of the calls must
	// follow the numbering; the last call fills %4 and %5 together.
	return QString::fromUtf8("font-size:%1px;font-family:%2;font-weight:%3;color:rgba(%4);"
				 "line-height:24px;background-color:rgba(%5);")
	    .arg(size)
	    .arg(QString::fromUtf8(family))
	    .arg(weight)
	    .arg(colour, background);
}

QString GreyButtonStyle()
{
	return ButtonStyle("#454545", "#505050");
}

QString DarkButtonStyle()
{
	return ButtonStyle("#303030", "#353535");
}

void AddPanelShadow(QWidget *panel)
{
	auto *shadow = new QGraphicsDropShadowEffect(panel);
	shadow->setColor(QColor(0, 0, 0, 48));
	shadow->setOffset(0, 10);
	shadow->setBlurRadius(40);
	// The panel takes ownership of the effect, and Qt deletes an effect that was set on it before.
	panel->setGraphicsEffect(shadow);
	/* Nothing blends the shadow's margin without a compositor. */
	WindowLook::CutToCard(panel);
}

QToolButton *CreateToolButton(int width, int height, const QString &text, const QString &style)
{
	auto *button = new QToolButton();
	button->setText(text);
	button->setFixedSize(width, height);
	button->setCursor(Qt::PointingHandCursor);
	button->setStyleSheet(style);
	return button;
}

QCheckBox *CreateCheckBox(int width, int height, const QString &style)
{
	auto *box = new QCheckBox();
	box->setFixedSize(width, height);
	box->setStyleSheet(style);
	// Checked before the caller can connect to the box, so its handlers do not see this first
	// change.
	box->setChecked(true);
	box->setCursor(Qt::PointingHandCursor);
	return box;
}

void MakeToolDialog(QWidget *dialog)
{
	dialog->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
	// Areas that nothing paints, such as the margin around the panel, stay see-through.
	dialog->setAttribute(Qt::WA_TranslucentBackground);
}

CTitleBar *CreatePanelTitleBar(QWidget *dialog, const QString &title)
{
	return CreateDialogTitleBar(dialog, title,
				    DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0"),
				    "background-color: #342d3d; border-radius: 8px;");
}

QFrame *CreateDialogPanel(QWidget *dialog, const QPoint &pos, const QSize &size, const char *style,
			  QLayout *layout)
{
	auto *panel = new QFrame(dialog);
	panel->setObjectName("dialog_panel");
	panel->move(pos);
	panel->setFixedSize(size);
	panel->setStyleSheet(QString::fromUtf8(style));
	AddPanelShadow(panel);
	// This also makes the widgets in the layout children of the panel, so they are deleted with
	// it.
	panel->setLayout(layout);
	return panel;
}

QHBoxLayout *DialogRow(QWidget *widget)
{
	auto *row = new QHBoxLayout();
	row->setContentsMargins(28, 0, 26, 0);
	row->addWidget(widget);
	return row;
}

QHBoxLayout *CentredRow(QWidget *widget)
{
	auto *row = new QHBoxLayout();
	// The alignment lets the widget keep its own size in the middle instead of filling the row.
	row->addWidget(widget, 10, Qt::AlignHCenter);
	return row;
}
