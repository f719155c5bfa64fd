/* The filters dialog's form: two list areas on the left, the preview and the settings
 * pane in a splitter on the right, the Close and Restore Defaults buttons below. */
#include "basic-filters-form.h"

#include "focus-list.h"
#include "qt-display.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

// Builds the window's widget tree in code and fills the form's fields with pointers into it. The
// two list areas come from one helper, which forms the object names from a prefix; styles and
// automatic connections depend on those names, so a changed name cuts the link without a compile
// error. Qt's parent-child tree owns the widgets, and the fields just point to them. Texts are set
// after the whole tree exists, and the slots are connected last, when the names can be found.
QString Tr(const char *key)
{
	return QCoreApplication::translate("ZUBBasicFilters", key);
}

// Makes a small icon button. It has no text, so retranslateUi gives it an accessible name.
QPushButton *MakeListButton(QWidget *parent, const char *name, const char *icon,
			    const char *themeId)
{
	auto *button = new QPushButton(parent);
	button->setObjectName(name);
	button->setMaximumSize(22, 22);
	// Push buttons in a dialog are auto-default unless told otherwise, and Enter could then press
	// one of these instead of the default button, Close.
	button->setAutoDefault(false);
	button->setFlat(true);
	button->setIcon(QIcon(icon));
	// A dynamic property, which style sheets can select on to replace the icon.
	button->setProperty("themeID", themeId);
	return button;
}

// Carries the pointers from MakeListArea to the form's fields. It owns nothing, so it can be
// copied and thrown away.
struct ListArea {
	QWidget *widget;
	QLabel *label;
	FocusList *list;
	QPushButton *add, *remove, *up, *down;

	/* Hands the widgets to the form's fields. */
	void Store(QWidget *&w, QLabel *&l, FocusList *&f, QPushButton *&a, QPushButton *&r,
		   QPushButton *&u, QPushButton *&d) const
	{
		// The four buttons have the same type, so arguments in the wrong order still compile; they
		// must come as add, remove, up, down.
		w = widget;
		l = label;
		f = list;
		a = add;
		r = remove;
		u = up;
		d = down;
	}
};

/* One column area: the label, the list and the row of four buttons. */
ListArea MakeListArea(QWidget *parent, const char *prefix, const char *labelName)
{
	// prefix is in lower case: "async" gives the names "asyncWidget" and "asyncFilters". The
	// label's name is passed separately because it need not follow this pattern.
	ListArea a;
	a.widget = new QWidget(parent);
	a.widget->setObjectName(QString("%1Widget").arg(prefix));
	a.widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
	a.widget->setMinimumWidth(255);
	auto *layout = new QVBoxLayout(a.widget);
	layout->setContentsMargins(0, 0, 0, 0);

	a.label = new QLabel(a.widget);
	a.label->setObjectName(labelName);
	layout->addWidget(a.label);

	a.list = new FocusList(a.widget);
	a.list->setObjectName(QString("%1Filters").arg(prefix));
	// With this policy Qt emits customContextMenuRequested instead of opening a menu itself, and
	// the dialog's slots build the menu.
	a.list->setContextMenuPolicy(Qt::CustomContextMenu);
	layout->addWidget(a.list);

	auto *buttons = new QHBoxLayout();
	buttons->setSpacing(4);
	buttons->setContentsMargins(0, 0, 0, 0);
	// The button names need the prefix with a capital: "effect" becomes "E" + "ffect", and the up
	// button is "moveEffectFilterUp", which matches the slot on_moveEffectFilterUp_clicked.
	const QString cap = QString(prefix).left(1).toUpper() + QString(prefix).mid(1);
	const QByteArray add = ("add" + cap + "Filter").toUtf8();
	const QByteArray remove = ("remove" + cap + "Filter").toUtf8();
	const QByteArray up = ("move" + cap + "FilterUp").toUtf8();
	const QByteArray down = ("move" + cap + "FilterDown").toUtf8();
	a.add = MakeListButton(a.widget, add, ":/res/images/plus.svg", "addIconSmall");
	a.remove = MakeListButton(a.widget, remove, ":/res/images/minus.svg", "removeIconSmall");
	a.up = MakeListButton(a.widget, up, ":/res/images/up.svg", "upArrowIconSmall");
	a.down = MakeListButton(a.widget, down, ":/res/images/down.svg", "downArrowIconSmall");
	for (QPushButton *b : {a.add, a.remove, a.up, a.down})
		buttons->addWidget(b);
	// Takes up the spare width, so the buttons stay together on the left.
	buttons->addStretch();
	layout->addLayout(buttons);
	return a;
}

// The dialog is the parent, so the action can be found by name for the automatic connections. Its
// shortcut has no effect until the dialog's constructor adds the action to a widget.
QAction *MakeAction(QDialog *dialog, const char *name, const char *shortcut, const char *icon)
{
	auto *action = new QAction(dialog);
	action->setObjectName(name);
	action->setShortcut(QKeySequence(shortcut));
	action->setIcon(QIcon(icon));
	return action;
}

} // namespace

// Must run before the dialog touches a field of the form, as they are all null until then.
void Ui_ZUBBasicFilters::setupUi(QDialog *dialog)
{
	dialog->setObjectName("ZUBBasicFilters");
	dialog->resize(861, 726);

	// The dialog's constructor sets this shortcut again from a translated key name.
	actionRemoveFilter = MakeAction(dialog, "actionRemoveFilter", "Del", ":/res/images/minus.svg");
	actionMoveUp = MakeAction(dialog, "actionMoveUp", "Ctrl+Up", ":/res/images/up.svg");
	actionMoveDown = MakeAction(dialog, "actionMoveDown", "Ctrl+Down", ":/res/images/down.svg");

	auto *outer = new QVBoxLayout(dialog);
	auto *columns = new QHBoxLayout();
	auto *left = new QVBoxLayout();

	// The fields are in place when Store returns, which the next line relies on.
	MakeListArea(dialog, "async", "asyncLabel")
	    .Store(asyncWidget, asyncLabel, asyncFilters, addAsyncFilter, removeAsyncFilter,
		   moveAsyncFilterUp, moveAsyncFilterDown);
	left->addWidget(asyncWidget);

	separatorLine = new QFrame(dialog);
	separatorLine->setObjectName("separatorLine");
	separatorLine->setFrameShape(QFrame::HLine);
	separatorLine->setFrameShadow(QFrame::Sunken);
	left->addWidget(separatorLine);

	MakeListArea(dialog, "effect", "label_2")
	    .Store(effectWidget, label_2, effectFilters, addEffectFilter, removeEffectFilter,
		   moveEffectFilterUp, moveEffectFilterDown);
	left->addWidget(effectWidget);
	// The stretch factors are 1 here and 10 for the right side. At the starting width of 861 an
	// eleventh is about 78, below the lists' minimum of 255, so they stay at 255 and the right
	// side gets the rest; the lists grow only beyond about 2805.
	columns->addLayout(left, 1);

	rightContainerLayout = new QFrame(dialog);
	rightContainerLayout->setObjectName("rightContainerLayout");
	rightContainerLayout->setMinimumWidth(200);
	rightContainerLayout->setFrameShape(QFrame::NoFrame);
	auto *rightColumn = new QVBoxLayout(rightContainerLayout);
	rightColumn->setContentsMargins(0, 0, 0, 0);

	rightLayout = new QSplitter(Qt::Vertical, rightContainerLayout);
	rightLayout->setObjectName("rightLayout");
	rightLayout->setMinimumHeight(400);
	// Dragging the splitter stops at a part's minimum height instead of folding it away.
	rightLayout->setChildrenCollapsible(false);

	previewFrame = new QFrame(rightLayout);
	previewFrame->setObjectName("previewFrame");
	auto *previewLayout = new QVBoxLayout(previewFrame);
	previewLayout->setSpacing(0);
	previewLayout->setContentsMargins(0, 0, 0, 0);
	preview = new ZUBQTDisplay(previewFrame);
	preview->setObjectName("preview");
	preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	preview->setMinimumHeight(150);
	previewLayout->addWidget(preview);
	// Added before the settings frame, which puts the preview on top.
	rightLayout->addWidget(previewFrame);

	propertiesFrame = new QFrame(rightLayout);
	propertiesFrame->setObjectName("propertiesFrame");
	// Stays empty here; the dialog puts the settings view of the selected filter into it.
	propertiesLayout = new QVBoxLayout(propertiesFrame);
	propertiesLayout->setObjectName("propertiesLayout");
	propertiesLayout->setContentsMargins(0, 0, 0, 0);
	rightLayout->addWidget(propertiesFrame);
	rightColumn->addWidget(rightLayout);
	columns->addWidget(rightContainerLayout, 10);
	outer->addLayout(columns);

	auto *bottom = new QHBoxLayout();
	bottom->setSpacing(4);
	bottom->addStretch();
	buttonBox = new QDialogButtonBox(dialog);
	buttonBox->setObjectName("buttonBox");
	// Neither button is connected here. The dialog fetches both by these constants and connects
	// them itself.
	buttonBox->setStandardButtons(QDialogButtonBox::Close | QDialogButtonBox::RestoreDefaults);
	bottom->addWidget(buttonBox);
	outer->addLayout(bottom);

	retranslateUi(dialog);
	// Links slots named on_, object name, signal to the children found under dialog, so it has to
	// follow the naming of all widgets and actions.
	QMetaObject::connectSlotsByName(dialog);
}

// Sets general texts. The dialog's constructor afterwards puts its own title, and for some sources
// another label over the upper list, in their place; calling this again would bring the general
// ones back.
void Ui_ZUBBasicFilters::retranslateUi(QDialog *dialog)
{
	dialog->setWindowTitle(Tr("Basic.Filters"));
	actionRemoveFilter->setText(Tr("Remove"));
	actionMoveUp->setText(Tr("Basic.MainMenu.Edit.Order.MoveUp"));
	actionMoveDown->setText(Tr("Basic.MainMenu.Edit.Order.MoveDown"));
	asyncLabel->setText(Tr("Basic.Filters.AsyncFilters"));
	label_2->setText(Tr("Basic.Filters.EffectFilters"));
	// The buttons show just an icon, so screen readers depend on these names.
	for (QPushButton *b : {addAsyncFilter, addEffectFilter})
		b->setAccessibleName(Tr("Add"));
	for (QPushButton *b : {removeAsyncFilter, removeEffectFilter})
		b->setAccessibleName(Tr("Remove"));
	for (QPushButton *b : {moveAsyncFilterUp, moveEffectFilterUp})
		b->setAccessibleName(Tr("MoveUp"));
	for (QPushButton *b : {moveAsyncFilterDown, moveEffectFilterDown})
		b->setAccessibleName(Tr("MoveDown"));
}
