/* Menu: style, the once-per-process native window hook and the plain form without a
 * compositor. */
#include "menu.h"
#include "compositor-watch.h"

#include <QEvent>

static bool drop_shadow_removed = false;
static constexpr int kCornerRadius = 5;

/* Nothing blends the rounded corners' clear pixels without a compositor: the menu is cut
 * to its rounded frame instead. */
static void update_plain_form(QWidget *w)
{
	if (!CompositorWatch::Composited())
		w->setMask(WindowLook::RoundedRegion(w->rect(), kCornerRadius));
	else if (!w->mask().isEmpty())
		w->clearMask();
}

Menu::Menu(QWidget *parent) : QMenu(parent)
{
	setStyleSheet(QString::fromUtf8(
	    "QMenu{background-color:#342d3d;border-radius:5px;border:1px solid #494055;}"
	    "QMenu::item{font-size:12px;font-family:微软雅黑;font-weight:400;color:rgba(212,212,"
	    "212,0.7);padding:4px 20px;background-color:transparent;border-radius:4px;}"
	    "QMenu::item:selected{background-color:qlineargradient(spread:pad,x1:0,y1:0,x2:1,"
	    "y2:0,stop:0 #3E3E3E,stop:1 #3E3E3E);border-radius:4px;color:rgba(212,212,212,1);}"));
	QFont font("consolas", 11);
	font.setWeight(QFont::Normal);
	setFont(font);
	setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	setObjectName("CustomMenu");
	WindowLook::Follow(this, update_plain_form);
}

bool Menu::DropShadowRemoved()
{
	return drop_shadow_removed;
}

bool Menu::event(QEvent *e)
{
	if (e->type() == QEvent::WinIdChange && !drop_shadow_removed)
		drop_shadow_removed = true;
	if (e->type() == QEvent::Resize)
		update_plain_form(this);
	return QMenu::event(e);
}
