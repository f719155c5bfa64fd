/* CDlgGamesSetting: the host's play-together set-up before a show (mode on or off,
 * nickname in the game, game and region, price in tickets per 30 minutes or per game, VIP
 * multiple, self-introduction).  It edits the games settings object (requests/
 * games-requests.h) in place, and only in on_ok_clicked, so closing it leaves the object
 * as loaded.  Interface thread; it makes no request. */
#pragma once

#include <zub-data.h>

#include <QDialog>

class CTitleBar;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTextEdit;
class QToolButton;

class CDlgGamesSetting : public QDialog
{
	Q_OBJECT

      public:
	/* setting: the games settings object, borrowed (may be null); loaded at once. */
	explicit CDlgGamesSetting(zub_data_t *setting, QWidget *parent = nullptr);

	/* Puts the object's values into the controls. */
	void LoadSettings();
	/* Refills the region combo with the regions of the game named name in "gameCfg"; a
	 * name found nowhere leaves the combo as it is. */
	void renewRegion(zub_data_t *setting, const QString &name);

      signals:
	/* The object after saving; nothing connects it. */
	void onThrowInfo(zub_data_t *setting);

      public slots:
	void on_ok_clicked();
	void on_close_clicked();
	void on_rule_clicked();
	void on_tickets_changed(QString text);
	void on_multiple_changed();
	void on_games_changed(int index);
	void on_games_open(bool checked);
	void on_games_close(bool checked);

      private:
	void BuildDialog();
	void SetModeTitle(bool open);
	void UpdateUpgradeLabel();

	zub_data_t *m_setting;
	CTitleBar *m_titleBar = nullptr;
	QRadioButton *m_openRadio = nullptr;
	QRadioButton *m_closeRadio = nullptr;
	QLineEdit *m_nickEdit = nullptr;
	QComboBox *m_gameCombo = nullptr;
	QComboBox *m_regionCombo = nullptr;
	QLineEdit *m_priceEdit = nullptr;
	QRadioButton *m_halfHourRadio = nullptr;
	QRadioButton *m_perGameRadio = nullptr;
	QComboBox *m_multipleCombo = nullptr;
	QLabel *m_upgradeLabel = nullptr;
	QTextEdit *m_descEdit = nullptr;
	QToolButton *m_okButton = nullptr;
};
