/* The audience co-hosting dialog's rows. */
#include "linker-item.h"

#include "common-tools.h"
#include "live-dialog-style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace lianmai
{

namespace
{

/* A linked viewer's button is darker, and so are its hover and pressed backgrounds. */
QString RowButtonStyle(int status)
{
	if (!status)
		return GreyButtonStyle();
	// QString::replace swaps each exact occurrence and changes nothing when the text is absent, so
	// the colour must be spelled here exactly as DarkButtonStyle spells it.
	return DarkButtonStyle().replace("rgba(80,80,80,1)", "rgba(53,53,53,1)");
}

} // namespace

CLinkerItem::CLinkerItem(int status, const LinkItem &user, QWidget *parent) : QWidget(parent)
{
	card_.status = status;
	card_.taviid = user.taviid;
	card_.nickname = user.nickname;
	card_.avatar = user.avatar;
	card_.agora_taviid = user.agora_taviid;
	setFixedSize(440, 30);

	head_ = new QLabel(this);
	head_->setFixedSize(30, 30);
	// The radius is half the 30-pixel side, which rounds the square label into a disc.
	head_->setStyleSheet("border-radius:15px;background-color:rgba(0,0,0,0.5);");
	// Uses head_, so the label has to exist before this call.
	onUpdateHeadImage(QString::fromStdString(card_.avatar));

	/* The nickname is the viewer's own text: never rich text. */
	name_ = new QLabel(this);
	name_->setTextFormat(Qt::PlainText);
	name_->setFixedSize(400, 20);
	name_->setStyleSheet(DialogTextStyle(13, 400, "212,212,212,0.9", "0,0,0,0"));
	name_->setText(QString::fromStdString(card_.nickname));

	button_ = CreateToolButton(50, 25, QString::fromUtf8(status ? "断开" : "接受"),
				   RowButtonStyle(status));
	// CreateToolButton is given no parent, so from here the row owns the button and deletes it
	// with itself.
	button_->setParent(this);

	auto *layout = new QHBoxLayout(this);
	layout->setContentsMargins(20, 0, 28, 0);
	layout->setSpacing(0);
	layout->addWidget(head_);
	layout->addSpacing(2);
	layout->addWidget(name_);
	layout->addStretch();
	layout->addWidget(button_);
	connect(button_, &QToolButton::clicked, this, &CLinkerItem::on_lianmai_clicked);
}

void CLinkerItem::on_lianmai_clicked()
{
	// The card goes out by value, and its status tells the receiver whether the click meant
	// accepting (0) or disconnecting (non-zero); the row changes nothing itself.
	emit throwCard(card_);
}

void CLinkerItem::onUpdateStatus(int status)
{
	// Any non-zero status is stored as 1: a 2 gives status 1 and the text "断开".
	card_.status = status ? 1 : 0;
	const QString text = QString::fromUtf8(status ? "断开" : "接受");
	if (button_->text() != text)
		button_->setText(text);
}

void CLinkerItem::onUpdateHeadImage(QString strImage)
{
	head_->setPixmap(CommonTools::CirclePixmap(strImage, 30));
}

} // namespace lianmai
