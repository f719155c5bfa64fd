/* lianmai::CLinkerItem: one row of the audience co-hosting dialog, a linked or waiting
 * viewer with head picture, nickname and the button that accepts ("接受") or disconnects
 * ("断开"), holding the viewer's card lianmai::zub_user_card_t.  Interface thread. */
#pragma once

#include "link-records.h"

#include <QMetaType>
#include <QWidget>

#include <string>

class QLabel;
class QToolButton;

namespace lianmai
{

struct zub_user_card_t {
	/* 1 linked, 0 waiting. */
	int status = 0;
	std::string taviid;
	std::string nickname;
	/* The head-image file as the link update delivered it. */
	std::string avatar;
	std::string agora_taviid;
};

class CLinkerItem : public QWidget
{
	Q_OBJECT

      public:
	CLinkerItem(int status, const LinkItem &user, QWidget *parent = nullptr);

	const zub_user_card_t &Card() const { return card_; }
	QToolButton *Button() const { return button_; }
	QLabel *HeadLabel() const { return head_; }
	QLabel *NameLabel() const { return name_; }

      signals:
	void throwCard(lianmai::zub_user_card_t user);

      public slots:
	void on_lianmai_clicked();
	void onUpdateStatus(int status);
	void onUpdateHeadImage(QString strImage);

      private:
	zub_user_card_t card_;
	QLabel *head_;
	QLabel *name_;
	QToolButton *button_;
};

} // namespace lianmai

Q_DECLARE_METATYPE(lianmai::zub_user_card_t)
