/* Form pieces the beauty pages share: column layouts, the frameless scroll area, and the
 * two halves of a choice page (the parameter area with its title, the titled scrolling
 * grid of choices). */
#pragma once

#include <QString>

class QScrollArea;
class QVBoxLayout;
class QWidget;

/* A vertical layout on owner with margins 0. */
QVBoxLayout *BeautyColumnLayout(QWidget *owner, const char *name, int spacing);
/* A scroll area without frame, both bars always off, widget resizable. */
QScrollArea *BeautyScrollArea(QWidget *parent, const char *name);

/* "widget_param" of the given height with its title "lb_param_title" "参数调整" at
 * (10, 0, 66 x 14) in titleStyle. */
QWidget *BeautyParamArea(QWidget *parent, int height, const char *titleStyle);

/* The names and sizes of a choice section. */
struct BeautyChoiceSectionSpec {
	const char *section;  /* the section widget */
	const char *title;    /* its title label */
	const char *text;     /* the title's text */
	const char *scroll;   /* the scroll area below the title */
	const char *content;  /* the scroll area's widget */
	int contentHeight;    /* its height (width 240) */
	const char *host;     /* the widget holding the grid, top of the content */
	int spacerHeight;     /* the expanding spacer below the host */
};

/* The section (title in titleStyle, content background #26232c); *host receives the
 * grid's widget. */
QWidget *BeautyChoiceSection(QWidget *parent, const BeautyChoiceSectionSpec &spec,
			     const char *titleStyle, QWidget **host);
