/* CTitleBar and CreateDialogTitleBar. */
#include "title-bar.h"
#include "window-kit-hooks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

// Draws a title strip that replaces the system's own and lets the user drag the owner window by
// it. The bar closes, minimises and maximises nothing itself: clicks are passed on as signals, and
// whoever connects to them acts on the window. The constructor builds all child widgets up front,
// so the setters only restyle, retext, show or hide them. Dragging runs from press through move to
// release, sharing dragging_ and last_pos_. CreateDialogTitleBar configures the same class for
// dialogs through those setters.
static const char *const button_template =
    "QToolButton{background-color:rgba(0,0,0,0);border-radius: 3px;  border: 2px groove "
    "gray;border: "
    "none;border-image: url(%1);}QToolButton:hover{background-color:rgba(60,50,70,1);border: "
    "none;border-radius: 3px;}QToolButton:pressed{background-color:rgba(65,57,76,1);border-"
    "style: inset;border: none; }";
static const char *const icon_template =
    "border-image: url(%1);background-color:rgba(76,155,255,0);";

// The parent serves twice, as Qt parent that deletes the bar and as the window that is made
// frameless and moved. A null title becomes an empty one, and a null parent leaves nothing to
// drag.
CTitleBar::CTitleBar(const char *title, QWidget *parent)
    : QWidget(parent), title_(QString::fromUtf8(title ? title : "")), owner_(parent)
{
	InitWindowKitResources();
	// Qt hides a widget whose window flags change, so the bar should be made before the owner is
	// shown, or the owner shown again afterwards.
	if (owner_)
		owner_->setWindowFlags(owner_->windowFlags() | Qt::FramelessWindowHint);

	min_button_ = new QToolButton(this);
	max_button_ = new QToolButton(this);
	close_button_ = new QToolButton(this);
	rule_button_ = new QToolButton(this);
	rule_label_ = new QLabel(this);
	title_label_ = new QLabel(this);
	icon_label_ = new QLabel(this);
	min_button_->setObjectName("title_min");
	max_button_->setObjectName("title_max");
	close_button_->setObjectName("title_close");
	rule_button_->setObjectName("title_rule");
	title_label_->setObjectName("title_text");
	icon_label_->setObjectName("title_icon");

	for (QToolButton *b : {min_button_, max_button_, close_button_})
		b->setFixedSize(20, 20);
	for (QToolButton *b : {min_button_, max_button_, close_button_, rule_button_}) {
		b->setCursor(Qt::PointingHandCursor);
		b->setAttribute(Qt::WA_MouseTracking);
	}

	title_label_->setText(title_);
	icon_label_->setFixedSize(21, 21);
	icon_label_->setStyleSheet("background-color:rgba(0,0,0,0);");

	layout_ = new QHBoxLayout(this);
	layout_->setContentsMargins(14, 5, 15, 0);
	layout_->addWidget(icon_label_);
	layout_->addSpacing(0);
	layout_->addWidget(title_label_, 0, Qt::AlignVCenter);
	layout_->addSpacing(0);
	// The rule button and label sit left of the stretch and stay next to the title, while the
	// stretch pushes the window buttons to the right edge.
	layout_->addWidget(rule_button_);
	layout_->addWidget(rule_label_);
	layout_->addStretch();
	layout_->addSpacing(0);
	layout_->addWidget(min_button_);
	layout_->addWidget(max_button_);
	layout_->addWidget(close_button_);

	min_button_->setStyleSheet(
	    QString(button_template).arg(":/UI/images/res/minimize.d7bdd6ec.svg"));
	max_button_->setStyleSheet(
	    QString(button_template).arg(":/UI/images/res/maximize2.dfeff0c5.svg"));
	close_button_->setStyleSheet(
	    QString(button_template).arg(":/UI/images/res/close.951fe363.svg"));

	// Both stay out of sight until SetRuleButton or SetRuleLabel is called with hidden false.
	rule_button_->hide();
	rule_label_->hide();

	// These connect signal to signal: a click re-emits the bar's own signal, with no slot in
	// between.
	connect(close_button_, &QToolButton::clicked, this, &CTitleBar::OnClose);
	connect(max_button_, &QToolButton::clicked, this, &CTitleBar::OnMax);
	connect(min_button_, &QToolButton::clicked, this, &CTitleBar::OnMin);
	connect(rule_button_, &QToolButton::clicked, this, &CTitleBar::OnRule);
}

CTitleBar::~CTitleBar() = default;

void CTitleBar::SetIcon(const char *path)
{
	// A style sheet is replaced as a whole, so the transparent background set in the constructor
	// has to be repeated here.
	icon_label_->setStyleSheet(
	    QString("background-color:rgba(0,0,0,0);image: url(%1);").arg(path));
}

void CTitleBar::SetTitle(const QString &text, const char *style)
{
	title_label_->setStyleSheet(
	    style ? QString::fromUtf8(style)
		  : QString("font-size:14px;font-family:AvenirNext-Bold;font-weight:bold;color:"
			    "rgba(255, 255, 255, 1);line-height:19px;"));
	title_label_->setText(text);
}

void CTitleBar::SetCloseIcon(const char *path)
{
	// icon_template has no hover or pressed rules, so a button given its own icon loses the
	// highlight it had from button_template. The same goes for SetMaxIcon and SetMinIcon.
	close_button_->setStyleSheet(QString(icon_template).arg(path));
}

void CTitleBar::SetMaxIcon(const char *path)
{
	max_button_->setStyleSheet(QString(icon_template).arg(path));
}

void CTitleBar::SetMinIcon(const char *path)
{
	min_button_->setStyleSheet(QString(icon_template).arg(path));
}

void CTitleBar::SetCloseHidden(bool hidden)
{
	close_button_->setHidden(hidden);
}

void CTitleBar::SetIconHidden(bool hidden)
{
	icon_label_->setHidden(hidden);
}

void CTitleBar::SetMaxHidden(bool hidden)
{
	max_button_->setHidden(hidden);
}

void CTitleBar::SetMinHidden(bool hidden)
{
	min_button_->setHidden(hidden);
}

void CTitleBar::SetRuleButton(bool hidden, const QString &text, const QString &style)
{
	rule_button_->setHidden(hidden);
	rule_button_->setText(text);
	rule_button_->setStyleSheet(style);
}

void CTitleBar::SetRuleLabel(bool hidden, const QString &text, const QString &style)
{
	rule_label_->setHidden(hidden);
	rule_label_->setText(text);
	rule_label_->setStyleSheet(style);
}

void CTitleBar::mousePressEvent(QMouseEvent *e)
{
	if (e->button() == Qt::LeftButton) {
		dragging_ = true;
		// Global coordinates are needed because the bar moves along with the window, which would
		// shift positions relative to the bar.
		last_pos_ = e->globalPos();
	}
}

void CTitleBar::mouseMoveEvent(QMouseEvent *e)
{
	if (!dragging_)
		return;
	// The owner moves by the pointer's step since the last event: at (100,100), a pointer going
	// from (110,105) to (115,108) puts it at (105,103). last_pos_ must be updated after this, or
	// the step would be zero.
	if (owner_)
		owner_->move(owner_->geometry().topLeft() + e->globalPos() - last_pos_);
	last_pos_ = e->globalPos();
}

void CTitleBar::mouseReleaseEvent(QMouseEvent *e)
{
	if (e->button() == Qt::LeftButton)
		dragging_ = false;
}

void CTitleBar::mouseDoubleClickEvent(QMouseEvent *)
{
	// Double-clicking the bar gives the same signal as the maximise button. Qt's default handler
	// would call mousePressEvent; this override does not, so the second press starts no drag.
	emit OnMax();
}

CTitleBar *CreateDialogTitleBar(QWidget *dialog, const QString &title, const QString &title_style,
				const char *bar_style)
{
	CTitleBar *bar = new CTitleBar("", dialog);
	bar->SetMaxHidden(true);
	bar->SetMinHidden(true);
	bar->SetIconHidden(true);
	bar->setFixedHeight(30);
	bar->SetCloseIcon(":/UI/images/res/close.951fe363.svg");
	// Keeps the UTF-8 bytes alive while SetTitle reads them through the pointer. That pointer is
	// never null, so SetTitle's default style is not used here.
	QByteArray style = title_style.toUtf8();
	bar->SetTitle(title, style.constData());
	// Without this attribute a QWidget subclass does not paint the background its style sheet asks
	// for.
	bar->setAttribute(Qt::WA_StyledBackground);
	bar->setStyleSheet(bar_style);
	return bar;
}
