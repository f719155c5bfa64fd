/* BeautyCommonChoseBtn: the round choice button of the beauty pages (a filter, a make-up
 * item or a make-up style) with its name under it; checked, it wears a pink ring. */
#pragma once

#include <QPushButton>
#include <QString>

class QLabel;

class BeautyCommonChoseBtn : public QPushButton
{
	Q_OBJECT

      public:
	/* icon: a path below the program's "beauty_res" folder, starting with its own
	 * separator. */
	BeautyCommonChoseBtn(const QString &name, const QString &id, const QString &key,
			     const QString &icon, QWidget *parent = nullptr);

	const QString &name() const { return name_; }
	const QString &id() const { return id_; }
	const QString &key() const { return key_; }
	const QString &icon() const { return icon_; }

      protected:
	void paintEvent(QPaintEvent *event) override;

      private slots:
	void onToggled(bool checked);

      private:
	QLabel *name_label_;
	QString name_;
	QString id_;
	QString key_;
	QString icon_;
};
