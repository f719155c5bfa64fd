/* TAVIMessageBox: buttons, layout, count-downs and the light form.  The web-page form is
 * in tavi-message-box-web.cpp. */
#include "tavi-message-box.h"
#include "live-log.h"
#include "window-kit-hooks.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Builds three rules from one block, for the normal, hover and checked states. The radius of 18 is
// half the 36 px button height, which rounds the ends fully; change both together.
static QString button_style(const char *background, const char *hover, const char *checked,
			    const char *color)
{
	static const char *const block = "%1{border: none;border-radius: 18px;background-color: "
					 "%2;font-family: Microsoft YaHei;font-size: 12px;"
					 "font-weight: 500;color: %3;}";
	return QString(block).arg("QPushButton", background, color) +
	       QString(block).arg("QPushButton:hover", hover, color) +
	       QString(block).arg("QPushButton:checked", checked, color);
}

TAVIMessageBox::TAVIMessageBox(QWidget *parent, bool dark)
    : BaseWnd(parent ? parent : LiveOwnerWindow())
{
	main_wgt_ = new QWidget(this);
	main_wgt_->setObjectName("main_wgt");
	QVBoxLayout *layout = new QVBoxLayout(this);
	layout->setSpacing(0);
	// These margins are part of the box size: place_rows and the web form add 60 to the content
	// width, 10 + 10 here and 20 + 20 inside main_wgt_.
	layout->setContentsMargins(10, 10, 10, 10);
	layout->addWidget(main_wgt_);

	title_lb_ = new QLabel(main_wgt_);
	title_lb_->setObjectName("title_lb");
	title_lb_->setAlignment(Qt::AlignCenter);
	// The fixed height matters to the layout, which places everything below the title from
	// title_lb_->height().
	title_lb_->setFixedHeight(20);
	title_lb_->setMargin(1);

	content_lb_ = new MessageBoxModule::ContentLabel(main_wgt_);
	content_lb_->setObjectName("content_lb");
	content_lb_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
	content_lb_->setMargin(1);
	QFont font("Microsoft YaHei UI");
	font.setPixelSize(12);
	content_lb_->setFont(font);

	button_row_ = new QWidget(main_wgt_);
	button_row_layout_ = new QHBoxLayout(button_row_);
	button_row_layout_->setSpacing(6);
	button_row_layout_->setContentsMargins(0, 0, 0, 0);

	EnableMove(this);
	SetShadow(this, 10, 6);

	if (dark) {
		setStyleSheet("QWidget#main_wgt{   border: none;   border-radius: 6px;   "
			      "background-color: #342d3d;}");
		main_wgt_->setStyleSheet(
		    "QLabel#title_lb{     font-family: Microsoft YaHei;     font-size: 14px;     "
		    "color: #ffffff;     font-weight: 600;}QLabel#content_lb{     color: "
		    "#85818a;}");
	}

	timer_.setInterval(WindowKitInterval(1000));
	connect(&timer_, &QTimer::timeout, this, &TAVIMessageBox::OnTick);
	setWindowModality(Qt::WindowModal);
}

TAVIMessageBox::~TAVIMessageBox()
{
	// Frees only the records; the buttons themselves are child widgets that Qt deletes with the
	// box.
	qDeleteAll(buttons_);
}

void TAVIMessageBox::AddButton(const QString &text, bool isDefault)
{
	QPushButton *button = new QPushButton(this);
	button->setCursor(Qt::PointingHandCursor);
	button->setFocusPolicy(isDefault ? Qt::StrongFocus : Qt::NoFocus);
	connect(button, &QPushButton::clicked, this, &TAVIMessageBox::on_button_clicked);

	MessageBoxButton *record = new MessageBoxButton;
	record->button = button;
	record->isDefault = isDefault;
	record->text = text;
	record->normalStyle = button_style("#524c59", "#635c6b", "#41374d", "#b9b7bc");
	record->defaultStyle = button_style("#f32a79", "#ff458e", "#de1564", "#ffffff");
	// The fixed size is set before Layout runs, because ButtonRowWidth sums the buttons' actual
	// widths.
	button->setFixedSize(100, 36);
	button->setStyleSheet(isDefault ? record->defaultStyle : record->normalStyle);
	button->setText(text);

	// The position in this list is the number that on_button_clicked answers, so the list must
	// keep the order of adding. Layout below already counts the new button.
	buttons_.append(record);
	button_row_layout_->addWidget(button);
	last_button_text_ = text;
	Layout();
}

int TAVIMessageBox::ButtonRowWidth() const
{
	int width = 0;
	for (const MessageBoxButton *b : buttons_)
		width += b->button->width();
	// The 6 px gap repeats the spacing given to button_row_layout_ and must change with it. Three
	// buttons need 3 x 100 + 2 x 6 = 312.
	if (buttons_.size() > 1)
		width += 6 * (buttons_.size() - 1);
	return width;
}

/* Places the title, the wrapped content and the button row; light adds the light form's
 * colours and fonts. */
static void place_rows(QWidget *box, QLabel *title, MessageBoxModule::ContentLabel *content,
		       QWidget *row, int rows, int content_width, const QString &text, bool light)
{
	title->setFixedWidth(content_width);
	title->move(20, 20);
	// The width must be set before wrapping, since WrapLabelText breaks lines at the label's width
	// and then sets its height, from which the row and the box are placed.
	content->setFixedWidth(content_width);
	content->text_ = text;
	MessageBoxModule::WrapLabelText(content, text);
	if (light)
		content->adjustSize();
	content->move(20, title->height() + 30);
	int top = title->height() + content->height();
	if (rows > 0) {
		row->setFixedSize(content_width, 36);
		row->move(20, top + 50);
		row->show();
	} else {
		row->hide();
	}
	// With a 20 px title and 40 px of content, the content starts at 50, the row at 110 and the
	// box is 186 high; without buttons it is 130.
	box->setFixedSize(content_width + 60, top + (rows > 0 ? 126 : 70));
	BaseWnd::SetMoveArea(box, QRect(0, 0, box->width(), box->height()));
}

void TAVIMessageBox::FitContentToText(int max_width)
{
	// Only stored here; the next Layout applies it, and 0 leaves the fitting off.
	fit_max_width_ = max_width;
}

void TAVIMessageBox::Layout(bool light)
{
	title_lb_->setText(title_);
	int title_width = title_lb_->sizeHint().width();
	if (fit_max_width_ > 0) {
		// The label's margin takes room on both sides of the text. A 300 px text with margin 1
		// asks for 303; under a limit of 260 the content becomes 260 wide and wraps.
		const int text_width =
		    QFontMetrics(content_lb_->font()).horizontalAdvance(content_) +
		    2 * content_lb_->margin() + 1;
		content_width_ = std::max(content_width_, std::min(text_width, fit_max_width_));
	}
	// The width only grows from one layout to the next. Two buttons need 206, so the starting 140
	// becomes 206 and stays so after the title and text are set.
	content_width_ = std::max({content_width_, ButtonRowWidth(), title_width});
	place_rows(this, title_lb_, content_lb_, button_row_, buttons_.size(), content_width_,
		   content_, light);
}

// The fonts are set before Layout because it measures the title and wraps the content with them.
// Their sizes are in points, while the constructor's content font is in pixels.
void TAVIMessageBox::LightLayout()
{
	QPalette palette = title_lb_->palette();
	palette.setColor(QPalette::All, QPalette::WindowText, QColor(50, 51, 51, 255));
	title_lb_->setPalette(palette);
	QFont title_font("Microsoft YaHei", 13);
	title_font.setWeight(QFont::ExtraBold);
	title_lb_->setFont(title_font);

	QPalette content_palette = content_lb_->palette();
	content_palette.setColor(QPalette::All, QPalette::WindowText, QColor(133, 129, 129, 255));
	content_lb_->setPalette(content_palette);
	content_lb_->setFont(QFont("Microsoft YaHei", 11));
	Layout(true);
}

int TAVIMessageBox::Run()
{
	setModal(true);
	return exec();
}

int TAVIMessageBox::Exec(const QString &title, const QString &content)
{
	LiveLog(LIVE_LOG_NOTICE, "TAVIMessageBox::Exec:%s, %s", title.toUtf8().constData(),
		content.toUtf8().constData());
	title_ = title;
	content_ = content;
	Layout();
	return Run();
}

int TAVIMessageBox::Exec(const QString &content)
{
	return Exec(QString::fromUtf8("提示"), content);
}

int TAVIMessageBox::Exec(const QString &title, const QString &content, int seconds)
{
	// Passes on the preset the box holds, -1 unless one was set; OnTick treats anything below 1 as
	// a plain close, which gives 0.
	return Exec(title, content, seconds, timeout_result_);
}

int TAVIMessageBox::Exec(const QString &title, const QString &content, int seconds,
			 int timeout_result)
{
	LiveLog(LIVE_LOG_NOTICE, "TAVIMessageBox::Exec:%s, %s", title.toUtf8().constData(),
		content.toUtf8().constData());
	title_ = title;
	content_ = content;
	seconds_left_ = seconds;
	timeout_result_ = timeout_result;
	Layout();
	// Must follow Layout, which writes the title without the seconds.
	title_lb_->setText(QString("%1(%2s)").arg(title_).arg(seconds_left_));
	StartCountDown();
	return Run();
}

int TAVIMessageBox::ExecHideStar(const QString &title, const QString &content, int seconds)
{
	LiveLog(LIVE_LOG_NOTICE, "TAVIMessageBox::ExecHideStar:%s, %s", title.toUtf8().constData(),
		content.toUtf8().constData());
	setStyleSheet("QWidget#main_wgt{   border: none;   border-radius: 6px;   "
		      "background-color: #FFFFFF;}");
	repaint();
	title_ = title;
	content_ = content;
	seconds_left_ = seconds;
	timeout_result_ = 0;
	// Replaces whatever width earlier layouts reached; LightLayout can still widen it for the
	// title or the buttons.
	content_width_ = 188;
	LightLayout();
	// All buttons are locked here but OnTick unlocks only the first, so this form is meant for a
	// single button, whose caption is then also last_button_text_.
	for (MessageBoxButton *b : buttons_)
		b->button->setEnabled(false);
	button_count_down_ = true;
	setModal(true);
	if (!buttons_.isEmpty())
		buttons_.first()->button->setText(
		    QString("%1(%2s)").arg(last_button_text_).arg(seconds_left_));
	StartCountDown();
	return exec();
}

void TAVIMessageBox::Show(const QString &title, const QString &content)
{
	LiveLog(LIVE_LOG_NOTICE, "TAVIMessageBox::Show:%s, %s", title.toUtf8().constData(),
		content.toUtf8().constData());
	title_ = title;
	content_ = content;
	Layout();
	setModal(false);
	// The constructor made the box window-modal; this has to be undone before show, as Qt does not
	// apply a change of modality to a visible window.
	setWindowModality(Qt::NonModal);
	connect(this, &QDialog::finished, this, &QObject::deleteLater);
	show();
}

void TAVIMessageBox::StartCountDown()
{
	timer_.stop();
	timer_.start();
}

// Serves both count-downs, chosen by button_count_down_: one rewrites the title and ends by
// closing the box, the other rewrites the first button and ends by unlocking it, leaving the box
// open. Starting from 3, the ticks show 2 and 1, and the third one ends it.
void TAVIMessageBox::OnTick()
{
	seconds_left_--;
	if (!button_count_down_) {
		if (seconds_left_ > 0) {
			title_lb_->setText(QString("%1(%2s)").arg(title_).arg(seconds_left_));
			return;
		}
		timer_.stop();
		seconds_left_ = 0;
		if (timeout_result_ > 0) {
			// done stores the result and hides the box, so the close below finds it hidden and
			// does not replace the result. Without a preset, close alone rejects the dialog,
			// giving 0.
			done(timeout_result_);
			timeout_result_ = -1;
		}
		close();
		return;
	}
	if (seconds_left_ > 0) {
		if (!buttons_.isEmpty())
			buttons_.first()->button->setText(
			    QString("%1(%2s)").arg(last_button_text_).arg(seconds_left_));
		return;
	}
	timer_.stop();
	seconds_left_ = 0;
	if (!buttons_.isEmpty()) {
		MessageBoxButton *first = buttons_.first();
		first->button->setText(last_button_text_);
		first->button->setStyleSheet(first->defaultStyle);
		first->button->setEnabled(true);
		first->button->repaint();
	}
	// The timer is stopped by now, so the box simply waits for the click.
	button_count_down_ = false;
}

void TAVIMessageBox::on_button_clicked()
{
	for (int i = 0; i < buttons_.size(); i++) {
		// The index becomes the dialog's result, so the first button gives 0, the same as closing
		// the window. In a box opened with Show, done also schedules the deletion, which waits for
		// the event loop, so hide may still run.
		if (buttons_[i]->button == sender()) {
			done(i);
			hide();
			return;
		}
	}
}
