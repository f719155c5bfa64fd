/* The mode button of the arena and link dialogs. */
#include "pk-link-btn.h"

#include <QLabel>
#include <QPixmap>

static QLabel *TextLabel(QWidget *parent, const char *name, const char *style)
{
	auto *label = new QLabel(parent);
	label->setObjectName(name);
	label->setAlignment(Qt::AlignCenter);
	label->setTextFormat(Qt::PlainText);
	label->setAttribute(Qt::WA_TransparentForMouseEvents);
	label->setStyleSheet(style);
	return label;
}

PKOD_LinkDlg_Btn::PKOD_LinkDlg_Btn(QWidget *parent) : QPushButton(parent)
{
	setCheckable(true);
	setCursor(Qt::PointingHandCursor);
	picture_ = new QLabel(this);
	picture_->setObjectName("lb_picture");
	picture_->setGeometry(20, 20, 60, 60);
	picture_->setAttribute(Qt::WA_TransparentForMouseEvents);
	picture_->setStyleSheet("QLabel { background: transparent; border: none; }");
	title_ = TextLabel(this, "lb_name",
			   "QLabel { font-family: Microsoft YaHei; font-size: 12px; color: "
			   "#d6d5d8; font-weight: 500; background: transparent; border: none; }");
	title_->setGeometry(0, 88, width(), 17);
	subtitle_ = TextLabel(this, "lb_subtitle",
			      "QLabel { font-family: Microsoft YaHei; font-size: 10px; color: "
			      "#66616d; background: transparent; border: none; }");
	subtitle_->setGeometry(0, 107, width(), 14);
}

void PKOD_LinkDlg_Btn::SetInfo(const QString &picturePath, const QString &title,
			       const QString &subtitle)
{
	if (!picturePath.isEmpty())
		picture_->setPixmap(QPixmap(picturePath).scaled(60, 60, Qt::IgnoreAspectRatio,
								Qt::FastTransformation));
	title_->setText(title);
	subtitle_->setText(subtitle);
}

void PKOD_LinkDlg_Btn::SetSubText(const QString &text)
{
	subtitle_->setText(text);
}

QString PKOD_LinkDlg_Btn::Title() const
{
	return title_->text();
}

QString PKOD_LinkDlg_Btn::SubText() const
{
	return subtitle_->text();
}
