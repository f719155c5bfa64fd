/* The two-option confirmation dialog. */
#include "wnd-delete.h"

#include "live-dialog-style.h"
#include "live-shell-resources.h"
#include "title-bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Offers two options as check boxes that behave like radio buttons, except that both may be off.
// The exclusion lives in the two state slots: a box that becomes checked clears the other. The
// texts beside the boxes are buttons whose clicks select their own option. Confirming or
// cancelling only sets the dialog's result, so the choice is read from the boxes afterwards
// through the two getters.
const char *const kRadioStyle =
    "QCheckBox::indicator {background-color:rgba(0,0,0,0);font-size:13px;font-family:微软雅黑;"
    "font-weight:400;color:rgba(51,51,51,1);line-height:18px;}QCheckBox::indicator:checked "
    "{image: url(%1);}QCheckBox::indicator:unchecked {image: url(%2);}";

// The row has no parent widget yet, so box and text stay unparented until a layout that holds the
// row is set on a widget.
QHBoxLayout *OptionRow(QCheckBox *box, QToolButton *text)
{
	auto *row = new QHBoxLayout();
	row->setContentsMargins(30, 0, 0, 0);
	row->setSpacing(3);
	row->addWidget(box);
	row->addWidget(text);
	row->addStretch();
	return row;
}

} // namespace

CWndDelete::CWndDelete(QWidget *parent) : QDialog(parent)
{
	InitLiveShellResources();
	MakeToolDialog(this);
	title_bar_ =
	    CreateDialogTitleBar(this, QString::fromUtf8("提示"),
				 DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0", true));

	// The two image paths replace %1 (checked) and %2 (unchecked) in that order; swapping them
	// would show the wrong mark.
	const QString radio = QString::fromUtf8(kRadioStyle)
				  .arg(":/UI/images/res/radio-on.1e0835c2.svg",
				       ":/UI/images/res/radio-off.cfc2533f.svg");
	const QString text_style = DialogTextStyle(13, 400, "212,212,212,0.8", "0,0,0,0", true);
	check_roll_ = CreateCheckBox(18, 18, radio);
	check_roll_->setObjectName("delete_check1");
	QToolButton *text1 = CreateToolButton(56, 21, QString::fromUtf8("退出程序"), text_style);
	text1->setObjectName("delete_text1");
	check_roll2_ = CreateCheckBox(18, 18, radio);
	check_roll2_->setObjectName("delete_check2");
	check_roll2_->setChecked(false);
	QToolButton *text2 =
	    CreateToolButton(135, 21, QString::fromUtf8("退出程序，并退出登录"), text_style);
	text2->setObjectName("delete_text2");

	QToolButton *ok = CreateToolButton(86, 36, QString::fromUtf8("确定"), GreyButtonStyle());
	ok->setObjectName("delete_ok");
	QToolButton *cancel =
	    CreateToolButton(86, 36, QString::fromUtf8("取消"), DarkButtonStyle());
	cancel->setObjectName("delete_cancel");
	auto *buttons = new QHBoxLayout();
	buttons->setSpacing(20);
	buttons->addStretch();
	buttons->addWidget(ok);
	buttons->addWidget(cancel);
	buttons->addStretch();

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 22);
	layout->addWidget(title_bar_);
	layout->addSpacing(19);
	layout->addLayout(OptionRow(check_roll_, text1));
	layout->addSpacing(10);
	layout->addLayout(OptionRow(check_roll2_, text2));
	layout->addSpacing(23);
	layout->addLayout(buttons);
	CreateDialogPanel(this, QPoint(5, 40), QSize(320, 199),
			  "background-color:rgba(46,46,46,1);border-radius:2px;", layout);
	adjustSize();

	// Connected once both boxes exist, because each state slot reaches for the other box.
	connect(check_roll_, &QCheckBox::stateChanged, this,
		&CWndDelete::on_checkRoll_stateChanged);
	connect(check_roll2_, &QCheckBox::stateChanged, this,
		&CWndDelete::on_checkRoll2_stateChanged);
	connect(text1, &QToolButton::clicked, this, &CWndDelete::on_button_clicked);
	connect(text2, &QToolButton::clicked, this, &CWndDelete::on_button2_clicked);
	connect(title_bar_, &CTitleBar::OnClose, this, &CWndDelete::onCancel);
	connect(cancel, &QToolButton::clicked, this, &CWndDelete::onCancel);
	connect(ok, &QToolButton::clicked, this, &CWndDelete::onOk);
}

bool CWndDelete::FirstChecked() const
{
	return check_roll_->isChecked();
}

bool CWndDelete::SecondChecked() const
{
	return check_roll2_->isChecked();
}

void CWndDelete::onCancel()
{
	reject();
}

// Nothing checks that an option was chosen: a caller must expect acceptance with both getters
// returning false.
void CWndDelete::onOk()
{
	accept();
}

// Selects rather than toggles: a second click on the text leaves the option checked, while a click
// on the box itself would clear it.
void CWndDelete::on_button_clicked()
{
	check_roll2_->setChecked(false);
	check_roll_->setChecked(true);
}

void CWndDelete::on_button2_clicked()
{
	check_roll2_->setChecked(true);
	check_roll_->setChecked(false);
}

// Acts only on becoming checked, which is what ends the chain. With the first box on, checking the
// second clears the first; that sends state 0 here and nothing more happens. Reacting to
// unchecking as well would make it impossible to leave both off.
void CWndDelete::on_checkRoll_stateChanged(int state)
{
	if (state == Qt::Checked)
		check_roll2_->setChecked(false);
}

void CWndDelete::on_checkRoll2_stateChanged(int state)
{
	if (state == Qt::Checked)
		check_roll_->setChecked(false);
}
