/* The audience interaction settings dialog. */
#include "dlg-interactive-administrator.h"

#include "chat-room-manager.h"
#include "interact-settings.h"
#include "live-dialog-style.h"
#include "title-bar.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

/* Q_INIT_RESOURCE must be used outside any namespace. */
static void InitInteractResources()
{
	// Registers the compiled-in "interact" resources explicitly, since a linker can drop their
	// automatic registration when they sit in a static library.
	Q_INIT_RESOURCE(interact);
}

static const char kCheckStyle[] =
    "QCheckBox { font-size: 13px; color: rgba(212,212,212,0.8); spacing: 6px; }"
    "QCheckBox::indicator:checked { image: url(:/UI/images/res/check-on.1471a770.svg); }"
    "QCheckBox::indicator:unchecked { image: url(:/UI/images/res/check-off.8b288ba9.svg); }";

static QCheckBox *CheckBox(const char *text, const char *name)
{
	QCheckBox *box = CreateCheckBox(200, 18, kCheckStyle);
	box->setText(QString::fromUtf8(text));
	box->setObjectName(name);
	return box;
}

static QLabel *Label(const char *text)
{
	auto *label = new QLabel(QString::fromUtf8(text));
	// Plain text is forced because a label otherwise guesses the format and could take text with
	// tags as markup.
	label->setTextFormat(Qt::PlainText);
	label->setStyleSheet("font-size: 13px; color: rgba(212,212,212,0.8);");
	return label;
}

// Gives back two pointers: the page as the result and its column through layout, for the caller to
// fill. The page has no parent until the constructor adds it to the body.
static QWidget *Page(QVBoxLayout *&layout)
{
	auto *page = new QWidget;
	page->setFixedWidth(435);
	page->setAttribute(Qt::WA_StyledBackground);
	// The selector matches by object name, so the controls inside the page do not pick up its
	// background. The name set below must stay "page" for the style to apply.
	page->setStyleSheet(
	    "QWidget#page { background: #342d3d; border-bottom-right-radius: 8px; }");
	page->setObjectName("page");
	layout = new QVBoxLayout(page);
	layout->setContentsMargins(20, 20, 20, 20);
	layout->setSpacing(10);
	return page;
}

// A display box whose text can be neither edited nor selected, so what on_cancel_clicked reads
// back from it is the text given here.
static QTextEdit *GuideBox(const QString &text, const char *name)
{
	auto *edit = new QTextEdit;
	edit->setObjectName(name);
	edit->setFixedHeight(70);
	edit->setReadOnly(true);
	edit->setAcceptRichText(false);
	edit->setTextInteractionFlags(Qt::NoTextInteraction);
	edit->setPlainText(text);
	edit->setStyleSheet("QTextEdit { font-size: 13px; color: rgba(212,212,212,0.8); "
			    "background: rgba(34,34,34,1); border: none; }");
	return edit;
}

// The order matters: the pages create the controls, the signals are connected next, and the stored
// values are loaded last, so a loaded gift value also runs through on_price_changed.
CDlgInteractiveAdministrator::CDlgInteractiveAdministrator(zub_data_t *settings, QWidget *parent)
    : BaseWnd(parent), settings_(settings)
{
	InitInteractResources();
	MakeToolDialog(this);
	SetShadow(this, 10, 10);

	auto *column = new QVBoxLayout;
	column->setContentsMargins(0, 0, 0, 0);
	column->setSpacing(0);
	title_bar_ = CreateDialogTitleBar(this, QString::fromUtf8("场控设置"),
					  "font-size: 14px; font-family: Microsoft YaHei; "
					  "font-weight: 500; color: rgba(212,212,212,0.9);");
	title_bar_->setFixedHeight(30);
	title_bar_->SetCloseIcon(":/UI/images/res/close.951fe363.svg");
	title_bar_->setAttribute(Qt::WA_StyledBackground);
	title_bar_->setStyleSheet("CTitleBar { background: #342d3d; border-top-left-radius: 8px; "
				  "border-top-right-radius: 8px; }");
	column->addWidget(title_bar_);

	auto *body = new QHBoxLayout;
	body->setContentsMargins(0, 0, 0, 0);
	body->setSpacing(0);
	auto *tabs = new QWidget;
	tabs->setObjectName("tabs");
	tabs->setFixedWidth(120);
	tabs->setAttribute(Qt::WA_StyledBackground);
	tabs->setStyleSheet("QWidget#tabs { background: rgba(34,34,34,1); "
			    "border-bottom-left-radius: 8px; }");
	auto *tab_column = new QVBoxLayout(tabs);
	tab_column->setContentsMargins(0, 0, 0, 0);
	tab_column->setSpacing(0);
	// The position ties everything together: 0 is audience, 1 gift and 2 guide in the texts, the
	// names, tabs_, pages_ and the index given to ShowPage.
	const char *tab_texts[3] = {"入场设置", "送礼设置", "引导设置"};
	const char *tab_names[3] = {"audience_btn", "gift_btn", "guide_btn"};
	for (int i = 0; i < 3; i++) {
		tabs_[i] = CreateToolButton(120, 50, QString::fromUtf8(tab_texts[i]), QString());
		tabs_[i]->setObjectName(tab_names[i]);
		tab_column->addWidget(tabs_[i]);
	}
	tab_column->addStretch();
	body->addWidget(tabs);
	pages_[0] = BuildAudiencePage();
	pages_[1] = BuildGiftPage();
	pages_[2] = BuildGuidePage();
	// All the pages sit side by side in the same row; they look like tabs because ShowPage leaves
	// a single one visible.
	for (QWidget *page : pages_)
		body->addWidget(page);
	column->addLayout(body);
	CreateDialogPanel(this, QPoint(10, 10), QSize(552, 350),
			  "QFrame#dialog_panel { background: #342d3d; border-radius: 8px; }",
			  column);
	adjustSize();

	connect(title_bar_, &CTitleBar::OnClose, this,
		&CDlgInteractiveAdministrator::on_cancel_clicked);
	connect(tabs_[0], &QToolButton::clicked, this,
		&CDlgInteractiveAdministrator::on_audience_clicked);
	connect(tabs_[1], &QToolButton::clicked, this,
		&CDlgInteractiveAdministrator::on_gift_clicked);
	connect(tabs_[2], &QToolButton::clicked, this,
		&CDlgInteractiveAdministrator::on_guide_clicked);
	connect(price_edit_, &QLineEdit::textChanged, this,
		&CDlgInteractiveAdministrator::on_price_changed);
	// Called directly to hide the other two pages and colour the first tab before the dialog is
	// shown.
	on_audience_clicked();

	// Without a settings object the controls keep what the page builders gave them, such as "1" in
	// the price field.
	if (settings_) {
		interact::InteractValues values;
		// The guide texts are not copied from the loaded values: their boxes keep the texts built
		// for this dialog.
		interact::LoadValues(settings_, values);
		welcome_box_->setChecked(values.welcome);
		follow_box_->setChecked(values.follow);
		gift_box_->setChecked(values.gift);
		price_edit_->setText(values.giftValue);
		guide_box_->setChecked(values.guide);
	}
}

CDlgInteractiveAdministrator::~CDlgInteractiveAdministrator()
{
	// Only an object created by on_cancel_clicked is released here; a lent one stays with the main
	// window.
	if (own_settings_)
		zub_data_release(settings_);
}

QWidget *CDlgInteractiveAdministrator::BuildAudiencePage()
{
	QVBoxLayout *layout;
	QWidget *page = Page(layout);
	welcome_box_ = CheckBox("开启入场欢迎", "welcome_cb");
	follow_box_ = CheckBox("开启关注答谢", "follow_cb");
	layout->addWidget(welcome_box_);
	layout->addWidget(follow_box_);
	layout->addStretch();
	return page;
}

QWidget *CDlgInteractiveAdministrator::BuildGiftPage()
{
	QVBoxLayout *layout;
	QWidget *page = Page(layout);
	gift_box_ = CheckBox("开启礼物答谢", "gift_cb");
	layout->addWidget(gift_box_);
	price_edit_ = new QLineEdit("1");
	price_edit_->setObjectName("price_edit");
	price_edit_->setFixedSize(70, 32);
	price_edit_->setAlignment(Qt::AlignCenter);
	// The validator lets digits through but sets no upper limit, and it does not check text set by
	// code. Corrections to the value come from on_price_changed, which runs for typed and loaded
	// text alike.
	price_edit_->setValidator(
	    new QRegularExpressionValidator(QRegularExpression("[0-9]+$"), price_edit_));
	price_edit_->setToolTip(QString::fromUtf8("请输入1~999999之间的星光值"));
	price_edit_->setStyleSheet("QLineEdit { font-size: 13px; color: rgba(212,212,212,0.9); "
				   "background: rgba(34,34,34,1); border: none; }");
	auto *row = new QHBoxLayout;
	row->addWidget(Label("礼物价值大于"));
	row->addWidget(price_edit_);
	row->addWidget(Label("星光，开启自动答谢"));
	row->addStretch();
	layout->addLayout(row);
	QLabel *note =
	    Label("开启后，当收到礼物价值大于设置礼物价值，则以文字的的形式进行答谢；文字格"
		  "式为：感谢【用户昵称】赠送的【礼物名称】");
	note->setObjectName("gift_note_lb");
	note->setWordWrap(true);
	note->setFixedHeight(70);
	layout->addWidget(note);
	layout->addStretch();
	return page;
}

QWidget *CDlgInteractiveAdministrator::BuildGuidePage()
{
	QVBoxLayout *layout;
	QWidget *page = Page(layout);
	guide_box_ = CheckBox("开启直播间引导词", "guide_cb");
	layout->addWidget(guide_box_);
	QLabel *hint = Label("开启后，每隔5分钟直播间将随机发送以下文字。");
	hint->setFixedSize(350, 20);
	layout->addWidget(hint);
	// The nickname is read once, while the page is built, so a later change of name shows only in
	// a newly created dialog.
	guide_text1_ = GuideBox(interact::GuideText1(chatRoomManager::get_instance().GetNickName()),
				"guide_text1");
	guide_text2_ = GuideBox(interact::GuideText2(), "guide_text2");
	layout->addWidget(guide_text1_);
	layout->addWidget(guide_text2_);
	layout->addStretch();
	return page;
}

// index runs from 0 to 2; another value would hide every page and leave all tabs in the idle look.
void CDlgInteractiveAdministrator::ShowPage(int index)
{
	static const char kActive[] =
	    "QToolButton { border: none; background: rgba(46,46,46,1); color: rgba(250,206,111,1); "
	    "font-size: 13px; } QToolButton:hover, QToolButton:pressed { background: "
	    "rgba(46,46,46,1); color: rgba(250,206,111,1); }";
	static const char kIdle[] =
	    "QToolButton { border: none; background: rgba(34,34,34,1); color: "
	    "rgba(212,212,212,0.8); "
	    "font-size: 13px; } QToolButton:hover, QToolButton:pressed { background: "
	    "rgba(34,34,34,1); color: rgba(212,212,212,0.9); }";
	for (int i = 0; i < 3; i++) {
		pages_[i]->setVisible(i == index);
		tabs_[i]->setStyleSheet(i == index ? kActive : kIdle);
	}
}

void CDlgInteractiveAdministrator::on_audience_clicked()
{
	ShowPage(0);
}

void CDlgInteractiveAdministrator::on_gift_clicked()
{
	ShowPage(1);
}

void CDlgInteractiveAdministrator::on_guide_clicked()
{
	ShowPage(2);
}

void CDlgInteractiveAdministrator::on_price_changed(const QString &text)
{
	QString fixed;
	// setText emits textChanged when the text differs, so this slot is entered again with the
	// corrected text. The chain ends only if FixGiftValue accepts its own result or returns it
	// unchanged.
	if (interact::FixGiftValue(text, fixed))
		price_edit_->setText(fixed);
}

void CDlgInteractiveAdministrator::on_ok_clicked()
{
	accept();
}

// Saves the controls although the dialog then ends as rejected, so the caller has to look at the
// settings object and not at the dialog's result.
void CDlgInteractiveAdministrator::on_cancel_clicked()
{
	// own_settings_ is set together with the new object so that the destructor releases it. A
	// second close finds settings_ filled and writes into the same object.
	if (!settings_) {
		settings_ = zub_data_create();
		own_settings_ = true;
	}
	interact::InteractValues values;
	values.welcome = welcome_box_->isChecked();
	values.follow = follow_box_->isChecked();
	values.gift = gift_box_->isChecked();
	values.giftValue = price_edit_->text();
	values.guide = guide_box_->isChecked();
	values.guideText1 = guide_text1_->toPlainText();
	values.guideText2 = guide_text2_->toPlainText();
	// The values are stored before reject(), so the object is up to date when the dialog's closing
	// signals go out.
	interact::StoreValues(settings_, values);
	reject();
}
