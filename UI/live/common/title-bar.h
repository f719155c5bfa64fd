/* CTitleBar: the title strip of the frameless live-service windows (icon, title, an
 * optional rule button and label, minimise, maximise and close) that turns its owner
 * frameless and drags it; CreateDialogTitleBar makes the 30-px variant of the live
 * dialogs.  Interface thread only. */
#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

class CTitleBar : public QWidget
{
	Q_OBJECT

      public:
	/* title: UTF-8; parent: the owner window, made frameless and dragged by the bar. */
	CTitleBar(const char *title, QWidget *parent);
	~CTitleBar() override;

	void SetIcon(const char *path);
	/* style null: the default 14 px bold white title. */
	void SetTitle(const QString &text, const char *style);
	void SetCloseIcon(const char *path);
	void SetMaxIcon(const char *path);
	void SetMinIcon(const char *path);
	void SetCloseHidden(bool hidden);
	void SetIconHidden(bool hidden);
	void SetMaxHidden(bool hidden);
	void SetMinHidden(bool hidden);
	void SetRuleButton(bool hidden, const QString &text, const QString &style);
	void SetRuleLabel(bool hidden, const QString &text, const QString &style);

      signals:
	void OnClose();
	void OnMin();
	void OnMax();
	void OnSetting();
	void OnRule();

      protected:
	void mousePressEvent(QMouseEvent *e) override;
	void mouseReleaseEvent(QMouseEvent *e) override;
	void mouseDoubleClickEvent(QMouseEvent *e) override;
	void mouseMoveEvent(QMouseEvent *e) override;

	QString title_;
	QToolButton *close_button_;
	QToolButton *min_button_;
	QToolButton *max_button_;
	QLabel *title_label_;
	QLabel *icon_label_;
	QWidget *owner_;
	QToolButton *rule_button_;
	QLabel *rule_label_;
	QPoint last_pos_;
	bool dragging_ = false;
	QHBoxLayout *layout_;
};

/* Makes the dialog's 30-px title bar: only the title (in title_style) and the close
 * button, on bar_style; the dialog becomes frameless and puts the bar at the top of its
 * layout. */
CTitleBar *CreateDialogTitleBar(QWidget *dialog, const QString &title, const QString &title_style,
				const char *bar_style = "background-color:rgba(54,54,54,1);border-radius: 2px;");
