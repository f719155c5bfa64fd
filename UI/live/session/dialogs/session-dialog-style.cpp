/* Shared pieces of the session dialogs. */
#include "session-dialog-style.h"

#include <QIcon>
#include <QPushButton>
#include <QWidget>

// Q_INIT_RESOURCE declares an external function, so it has to be expanded at global scope; inside
// a namespace the name would not link.
static void InitResource()
{
	Q_INIT_RESOURCE(session_dialogs);
}

void InitSessionDialogResources()
{
	// The comma expression runs the registration and then yields true. A function-local static is
	// initialised a single time, so later calls cost one check.
	static bool done = (InitResource(), true);
	(void)done;
}

QWidget *CreateContentPanel(QWidget *dialog, const QRect &geometry)
{
	auto *panel = new QWidget(dialog);
	panel->setObjectName("content_wgt");
	panel->setAttribute(Qt::WA_StyledBackground);
	panel->setGeometry(geometry);
	return panel;
}

QPushButton *CreateCloseButton(QWidget *parent, const char *icon)
{
	// Registration comes before the QIcon below, so an icon path into these resources resolves.
	InitSessionDialogResources();
	auto *button = new QPushButton(parent);
	button->setObjectName("close_btn");
	button->setFixedSize(26, 26);
	button->setFocusPolicy(Qt::NoFocus);
	button->setCursor(Qt::PointingHandCursor);
	button->setIcon(QIcon(QString::fromUtf8(icon)));
	button->setIconSize(QSize(26, 26));
	return button;
}

QString PanelAndCloseStyle(const char *colour, int radius)
{
	// The first arg() fills %1, the second the remaining %2: "#342d3d" and 8 give
	// "background-color:#342d3d;border-radius:8px;".
	return QString("#content_wgt{background-color:%1;border-radius:%2px;}"
		       "#close_btn{border:none;background:transparent;}"
		       "#close_btn:hover{background-color:rgba(255,255,255,0.08);"
		       "border-radius:4px;}")
	    .arg(colour)
	    .arg(radius);
}

// Returns declarations without a selector; the caller puts them between braces, as in
// "#nicl_lb{%1}".
QString SessionTextStyle(int px, const char *colour)
{
	return QString("font-size:%1px;font-family:\"Microsoft YaHei\";color:%2;"
		       "background:transparent;")
	    .arg(px)
	    .arg(colour);
}
