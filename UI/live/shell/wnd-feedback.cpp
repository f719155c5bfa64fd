/* The feedback dialog. */
#include "wnd-feedback.h"

#include "feedback-limit.h"
#include "live-dialog-style.h"
#include "service-call.h"
#include "title-bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Collects a text of limited length and either sends it through a supplied function or just
// accepts and leaves the text to the caller. Submitting locks the controls and starts a service
// call whose answer comes back to OnSent, which unlocks them and closes the dialog only on
// success. Separately, every edit passes through the length check, which shares the hint label
// with the empty-text message.
const int kFeedbackLimit = 200;

const char *const kTextBoxStyle =
    "QTextEdit{background-color:rgba(34,34,34,1);border-radius:5px;padding-top:12px;"
    "padding-bottom:12px;padding-left:5px;padding-right:5px;border:1px solid rgba(54,54,54,1);"
    "font-size:14px;font-family:Microsoft YaHei;font-weight:400;color:rgba(212,212,212,0.8);"
    "line-height:24px;}"
    "QScrollBar:vertical{width:4px;background:#ACB2B9;padding-bottom:8px;}"
    "QScrollBar:horizontal{height:8px;background:#DDD;}"
    "QScrollBar::handle{background:#AAA;}QScrollBar::handle:hover{background:#888;}"
    "QScrollBar::add-line,QScrollBar::sub-line{width:0px;height:0px;}";

} // namespace

CWndFeedBack::CWndFeedBack(QWidget *owner) : BaseWnd(owner)
{
	MakeToolDialog(this);
	BaseWnd::SetShadow(this, 10, 10);

	title_bar_ = CreatePanelTitleBar(this, QString::fromUtf8("意见反馈"));

	text_edit_ = new QTextEdit();
	text_edit_->setObjectName("feedback_text");
	text_edit_->setFixedSize(340, 180);
	text_edit_->setPlaceholderText(QString::fromUtf8("说说您在直播中遇到的问题吧，200字以内~"));
	text_edit_->setStyleSheet(kTextBoxStyle);

	hint_label_ = new QLabel();
	hint_label_->setObjectName("feedback_hint");
	hint_label_->setFixedHeight(20);
	hint_label_->setStyleSheet(DialogTextStyle(12, 400, "255,0,0,1", "0,0,0,0"));

	submit_button_ =
	    CreateToolButton(120, 36, QString::fromUtf8("提交反馈"), GreyButtonStyle());
	submit_button_->setObjectName("feedback_submit");

	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 25);
	layout->setSpacing(10);
	layout->addWidget(title_bar_);
	layout->addLayout(DialogRow(text_edit_));
	layout->addLayout(DialogRow(hint_label_));
	layout->addLayout(CentredRow(submit_button_));

	CreateDialogPanel(this, QPoint(10, 10), QSize(390, 315),
			  "background-color: #342d3d; border-radius:8px;", layout);
	adjustSize();

	connect(title_bar_, &CTitleBar::OnClose, this, &CWndFeedBack::on_cancel_clicked);
	connect(submit_button_, &QToolButton::clicked, this, &CWndFeedBack::on_ok_clicked);
	connect(text_edit_, &QTextEdit::textChanged, this, &CWndFeedBack::on_text_changed);
}

QString CWndFeedBack::GetText() const
{
	return text_edit_->toPlainText();
}

void CWndFeedBack::on_cancel_clicked()
{
	reject();
}

// Set this before the user can submit: on_ok_clicked copies the function at the click, so a later
// change affects only the next submission.
void CWndFeedBack::SetSender(Sender sender)
{
	sender_ = std::move(sender);
}

void CWndFeedBack::on_ok_clicked()
{
	if (sending_)
		return;
	// Only a truly empty text is refused; blanks and line breaks count as content. The hint stays
	// until the next edit clears it.
	if (GetText().isEmpty()) {
		hint_label_->setText(QString::fromUtf8("请输入反馈内容"));
		return;
	}
	if (!sender_) {
		accept();
		return;
	}
	sending_ = true;
	submit_button_->setEnabled(false);
	text_edit_->setReadOnly(true);
	// The request gets its own copies of the sender and the text, so the worker never touches the
	// widgets or members of the dialog.
	RunServiceCall<ServiceAnswer>(
	    this, [sender = sender_, text = GetText().toStdString()]() { return sender(text); },
	    [this](const ServiceAnswer &answer) { OnSent(answer); });
}

void CWndFeedBack::OnSent(const ServiceAnswer &answer)
{
	// Unlocks before looking at the answer, so that after a failure the same text can be edited
	// and submitted again.
	sending_ = false;
	submit_button_->setEnabled(true);
	text_edit_->setReadOnly(false);
	if (answer.accepted()) {
		accept();
		return;
	}
	ShowServiceFailure(this, ServiceFailureText(QString::fromUtf8("意见反馈提交失败"), answer));
}

void CWndFeedBack::on_text_changed()
{
	hint_label_->clear();
	const FeedbackCut cut =
	    LimitFeedbackText(GetText(), text_edit_->textCursor().position(), kFeedbackLimit);
	if (!cut.cut)
		return;
	// setPlainText puts the cursor at the start, hence the cursor is restored below; without that,
	// typing at the limit would jump to the top.
	text_edit_->setPlainText(cut.text);
	QTextCursor cursor = text_edit_->textCursor();
	cursor.setPosition(cut.cursor);
	text_edit_->setTextCursor(cursor);
	// Must come after setPlainText, which emits textChanged and so runs this slot again; that
	// nested run clears the hint.
	hint_label_->setText(QString::fromUtf8("注意：输入文字已超过最大限制"));
}
