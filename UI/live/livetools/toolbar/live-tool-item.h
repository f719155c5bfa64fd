/* The two widgets that show a live tool: CWndLiveToolItem, the item of one row of the
 * tool group (with its kind and a red dot for news), and CWndLiveButtonItem, a
 * stand-alone tool button of the main window with the same look.  Interface thread. */
#pragma once

#include "live-tool-face.h"

#include <QLabel>
#include <QToolButton>

class CWndLiveToolItem : public QLabel
{
	Q_OBJECT

      public:
	CWndLiveToolItem(int kind, const QString &caption, const QString &icon,
			 QWidget *parent = nullptr);

	int Kind() const { return kind_; }
	QString Icon() const { return icon_; }
	QLabel *IconLabel() const { return face_.IconLabel(); }
	QLabel *CaptionLabel() const { return face_.CaptionLabel(); }
	QLabel *Dot() const { return dot_; }

	bool IsActive() const { return face_.Active(); }
	void SetActive(bool active) { face_.SetActive(active); }
	void SetText(const QString &caption) { face_.SetText(caption); }
	QString Text() const { return face_.CaptionLabel()->text(); }
	void ShowDot(bool shown);

      public slots:
	void enterEvent(QEvent *e) override;
	void leaveEvent(QEvent *e) override;

      private:
	int kind_;
	QString icon_;
	LiveToolFace face_;
	QLabel *dot_;
};

class CWndLiveButtonItem : public QToolButton
{
	Q_OBJECT

      public:
	/* The int is not used. */
	CWndLiveButtonItem(const QString &caption, const QString &icon, int, QWidget *parent);

	QLabel *IconLabel() const { return face_.IconLabel(); }
	QLabel *CaptionLabel() const { return face_.CaptionLabel(); }
	QString Icon() const { return icon_; }
	bool IsActive() const { return face_.Active(); }

	void SetIcon(const QString &icon);
	void SetActive(bool active) { face_.SetActive(active); }
	void SetText(const QString &caption) { face_.SetText(caption); }

      public slots:
	void enterEvent(QEvent *e) override;
	void leaveEvent(QEvent *e) override;

      protected:
	/* The main window's buttons are 60 px high: the caption keeps below the icon. */
	void resizeEvent(QResizeEvent *e) override;

      private:
	QString icon_;
	LiveToolFace face_;
};
