/* The quit choice dialog. */
#include "exit-tip-dlg.h"

#include "session-dialog-style.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace
{

/* The dialog's rules beside those of the panel and the close button. */
const char *const kDialogStyle =
    "QRadioButton{spacing:8px;}"
    "QRadioButton::indicator{width:12px;height:12px;border-radius:7px;"
    "border:1px solid #8d8699;background-color:transparent;}"
    "QRadioButton::indicator:checked{border:1px solid #f32a79;background-color:#f32a79;}"
    "QPushButton#ok_btn,QPushButton#cancle_btn{border-radius:4px;font-size:14px;"
    "font-family:\"Microsoft YaHei\";color:#ffffff;}"
    "#ok_btn{background-color:#f32a79;border:none;}"
    "#ok_btn:hover{background-color:#ff4b90;}"
    "#cancle_btn{background-color:transparent;border:1px solid #5c5566;}"
    "#cancle_btn:hover{background-color:#3a3442;}";

// The parent owns the new button, so nothing here deletes it. The geometry is relative to that
// parent, not to the dialog.
QRadioButton *Choice(QWidget *parent, const char *name, const char *text, const QRect &geometry)
{
	auto *choice = new QRadioButton(QString::fromUtf8(text), parent);
	choice->setObjectName(name);
	choice->setGeometry(geometry);
	choice->setCursor(Qt::PointingHandCursor);
	return choice;
}

// The name must stay equal to the #ok_btn or #cancle_btn selector in kDialogStyle, or the button
// loses its colours and border.
QPushButton *Button(QWidget *parent, const char *name, const char *text, const QRect &geometry)
{
	auto *button = new QPushButton(QString::fromUtf8(text), parent);
	button->setObjectName(name);
	button->setGeometry(geometry);
	button->setCursor(Qt::PointingHandCursor);
	return button;
}

} // namespace

ExitTipDlg::ExitTipDlg(QWidget *parent) : BaseWnd(parent)
{
	setFixedSize(340, 220);
	const QString text = SessionTextStyle(14, "#ffffff");
	// arg applies to the last string alone and fills both of its %1 markers with the same text
	// style; the rules before it are joined on unchanged.
	setStyleSheet(PanelAndCloseStyle("#26232c", 6) + kDialogStyle +
		      QString("#title_lb{%1}QRadioButton{%1}").arg(text));
	// The panel leaves 10 pixels free on each side: 340 - 2 * 10 = 320 wide and 220 - 2 * 10 = 200
	// high.
	QWidget *content = CreateContentPanel(this, QRect(10, 10, 320, 200));

	title_wgt_ = new QWidget(content);
	title_wgt_->setObjectName("title_wgt");
	title_wgt_->setGeometry(0, 0, 320, 30);
	auto *title_lb = new QLabel(QString::fromUtf8("提示"), title_wgt_);
	title_lb->setObjectName("title_lb");
	QPushButton *close_btn = CreateCloseButton(title_wgt_, ":/beauty/images/beauty/close.png");
	auto *row = new QHBoxLayout(title_wgt_);
	row->setContentsMargins(12, 2, 4, 2);
	row->addWidget(title_lb);
	row->addStretch();
	row->addWidget(close_btn);

	auto *main_wgt = new QWidget(content);
	main_wgt->setObjectName("main_wgt");
	// Starts where the 30 pixel title row ends and fills the rest of the panel: 30 + 170 = 200.
	main_wgt->setGeometry(0, 30, 320, 170);
	only_exit_rbtn_ = Choice(main_wgt, "only_exit_rbtn", "退出程序", QRect(50, 30, 220, 30));
	all_exit_rbtn_ =
	    Choice(main_wgt, "all_exit_rbtn", "退出程序，并退出登录", QRect(50, 70, 220, 30));
	QPushButton *ok_btn = Button(main_wgt, "ok_btn", "确  定", QRect(50, 120, 90, 36));
	// Ends at 180 + 90 = 270, which leaves 50 pixels on the right, as many as ok_btn has on its
	// left.
	QPushButton *cancle_btn = Button(main_wgt, "cancle_btn", "取  消", QRect(180, 120, 90, 36));

	connect(ok_btn, &QPushButton::clicked, this, &QDialog::accept);
	connect(cancle_btn, &QPushButton::clicked, this, &QDialog::reject);
	connect(close_btn, &QPushButton::clicked, this, &QDialog::reject);
	// Must follow the building of the form: it uses title_wgt_ and both radio buttons, which are
	// not set before.
	InitDialog();
}

void ExitTipDlg::InitDialog()
{
	SetShadow(this, 10, 10);
	SetMoveArea(this, title_wgt_->geometry());
	// The exclusive group keeps one of the two checked once one is, so a false IsOnlyExitChecked
	// means the choice that also logs out.
	auto *choices = new QButtonGroup(this);
	choices->setExclusive(true);
	choices->addButton(only_exit_rbtn_);
	choices->addButton(all_exit_rbtn_);
	only_exit_rbtn_->setChecked(true);
}

bool ExitTipDlg::IsOnlyExitChecked() const
{
	return only_exit_rbtn_->isChecked();
}
