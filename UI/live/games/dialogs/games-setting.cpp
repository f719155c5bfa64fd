/* CDlgGamesSetting: building the dialog, loading and saving the games settings object. */
#include "games-setting.h"

#include "games-rule-page.h"
#include "games-setting-rules.h"
#include "live-dialog-style.h"
#include "title-bar.h"

#include <util/base.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

const char kOpenTitle[] = "开黑模式(开启中)";
const char kClosedTitle[] = "开黑模式(已关闭)";
// The selector names one object, so labels, which are QFrames too, do not take the panel's
// background.
const char kPanelStyle[] = "QFrame#dialog_panel{background-color:rgba(46,46,46,1);"
			   "border-radius:2px;}";

QString Utf8(const char *text)
{
	return QString::fromUtf8(text);
}

QString ModeTitleStyle()
{
	return DialogTextStyle(14, 600, "51,51,51,1", "0,0,0,0", true);
}

// The label has no parent yet; it gets one when its row's layout is put on a widget. The fixed
// width of 55 lines up the controls of all captioned rows at 25 + 55 + 10 = 90.
QLabel *Caption(const char *text)
{
	auto *label = new QLabel(Utf8(text));
	label->setFixedSize(55, 21);
	label->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
	return label;
}

/* A row with a caption at the left margin of 25, then the controls. */
QHBoxLayout *CaptionRow(const char *caption, std::initializer_list<QWidget *> controls)
{
	auto *row = new QHBoxLayout();
	row->setContentsMargins(25, 0, 25, 0);
	row->setSpacing(10);
	// A null caption leaves the label out, so the controls start at the left margin itself.
	if (caption)
		row->addWidget(Caption(caption));
	for (QWidget *control : controls)
		row->addWidget(control);
	// The stretch takes the spare width and keeps the controls packed to the left.
	row->addStretch();
	return row;
}

QRadioButton *Radio(const char *text, int width)
{
	auto *radio = new QRadioButton(Utf8(text));
	radio->setFixedSize(width, 21);
	radio->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
	return radio;
}

const char kFieldStyle[] = "background-color:rgba(36,36,36,1);color:rgba(212,212,212,0.9);"
			   "border:1px solid rgba(70,70,70,1);border-radius:2px;";

} // namespace

// The dialog keeps the pointer without taking ownership, so the object must outlive it. Building
// comes first because LoadSettings writes straight into the controls.
CDlgGamesSetting::CDlgGamesSetting(zub_data_t *setting, QWidget *parent)
    : QDialog(parent), m_setting(setting)
{
	BuildDialog();
	LoadSettings();
}

void CDlgGamesSetting::BuildDialog()
{
	MakeToolDialog(this);
	auto *layout = new QVBoxLayout();
	layout->setContentsMargins(0, 0, 0, 15);
	layout->setSpacing(15);

	m_titleBar = CreateDialogTitleBar(
	    this, Utf8(kOpenTitle), DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0", true));
	m_titleBar->SetRuleButton(false, Utf8("规则说明"),
				  DialogTextStyle(12, 400, "212,212,212,0.7", "0,0,0,0", true) +
				      "padding-top:6px;padding-right:4px;");
	connect(m_titleBar, &CTitleBar::OnRule, this, &CDlgGamesSetting::on_rule_clicked);
	connect(m_titleBar, &CTitleBar::OnClose, this, &CDlgGamesSetting::on_close_clicked);
	layout->addWidget(m_titleBar);

	m_openRadio = Radio("开启", 80);
	m_openRadio->setObjectName("games_open");
	m_closeRadio = Radio("关闭", 80);
	m_closeRadio->setObjectName("games_close");
	// Radio buttons under one parent exclude each other by default. Separate groups for mode and
	// price type keep a choice in one pair from clearing the other.
	auto *modeGroup = new QButtonGroup(this);
	modeGroup->addButton(m_openRadio);
	modeGroup->addButton(m_closeRadio);
	m_openRadio->setChecked(true);
	// clicked comes only from the user, not from setChecked, so code that sets these buttons has
	// to call SetModeTitle itself, as LoadSettings does.
	connect(m_openRadio, &QRadioButton::clicked, this, &CDlgGamesSetting::on_games_open);
	connect(m_closeRadio, &QRadioButton::clicked, this, &CDlgGamesSetting::on_games_close);
	layout->addLayout(CaptionRow("直播开黑", {m_openRadio, m_closeRadio}));

	m_nickEdit = new QLineEdit();
	m_nickEdit->setObjectName("games_nick");
	m_nickEdit->setFixedSize(288, 32);
	m_nickEdit->setPlaceholderText(Utf8("填写你的游戏昵称"));
	m_nickEdit->setStyleSheet(kFieldStyle);
	layout->addLayout(CaptionRow("游戏昵称", {m_nickEdit}));

	m_gameCombo = new QComboBox();
	m_gameCombo->setObjectName("games_game");
	m_gameCombo->setFixedSize(288, 32);
	layout->addLayout(CaptionRow("选择游戏", {m_gameCombo}));

	m_regionCombo = new QComboBox();
	m_regionCombo->setObjectName("games_region");
	m_regionCombo->setFixedSize(288, 32);
	layout->addLayout(CaptionRow("选择大区", {m_regionCombo}));

	m_priceEdit = new QLineEdit();
	m_priceEdit->setObjectName("games_price");
	m_priceEdit->setFixedSize(90, 32);
	// The validator stops other characters while typing or pasting, but setText bypasses it;
	// ClampPriceText therefore still handles any text.
	m_priceEdit->setValidator(new QRegExpValidator(QRegExp("[0-9]+$"), m_priceEdit));
	m_priceEdit->setToolTip(Utf8("请输入1~300之间的数值"));
	// The default that stays when the object is null or holds no price. With the lowest multiple
	// it gives 30 * 2 = 60, the number in the upgrade label's first text.
	m_priceEdit->setText("30");
	m_priceEdit->setStyleSheet(kFieldStyle);
	auto *ticketLabel = new QLabel(Utf8("张车票"));
	ticketLabel->setStyleSheet(DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
	layout->addLayout(CaptionRow("开黑价格", {m_priceEdit, ticketLabel}));

	m_halfHourRadio = Radio("每30分钟", 85);
	m_halfHourRadio->setObjectName("games_half_hour");
	m_perGameRadio = Radio("每局游戏", 85);
	m_perGameRadio->setObjectName("games_per_game");
	auto *typeGroup = new QButtonGroup(this);
	typeGroup->addButton(m_halfHourRadio);
	typeGroup->addButton(m_perGameRadio);
	m_halfHourRadio->setChecked(true);
	auto *typeRow = CaptionRow(nullptr, {m_halfHourRadio, m_perGameRadio});
	// With no caption in this row, the left margin of 90 puts the buttons under the controls of
	// the rows above.
	typeRow->setContentsMargins(90, 0, 25, 0);
	layout->addLayout(typeRow);

	m_multipleCombo = new QComboBox();
	m_multipleCombo->setObjectName("games_multiple");
	m_multipleCombo->setFixedSize(70, 25);
	m_upgradeLabel = new QLabel(Utf8("倍（再加60张车票可升级VIP专区）"));
	m_upgradeLabel->setObjectName("games_upgrade");
	m_upgradeLabel->setFixedSize(210, 21);
	m_upgradeLabel->setTextFormat(Qt::PlainText);
	m_upgradeLabel->setStyleSheet(
	    DialogTextStyle(12, 400, "212,212,212,0.8", "0,0,0,0", true));
	layout->addLayout(CaptionRow("升级价格", {m_multipleCombo, m_upgradeLabel}));

	m_descEdit = new QTextEdit();
	m_descEdit->setObjectName("games_desc");
	m_descEdit->setFixedSize(350, 74);
	// Pasted formatting is dropped on entry, in keeping with on_ok_clicked, which stores plain
	// text only.
	m_descEdit->setAcceptRichText(false);
	m_descEdit->setPlaceholderText(Utf8("简单的介绍下自己吧"));
	m_descEdit->setStyleSheet(kFieldStyle);
	layout->addLayout(CaptionRow(nullptr, {m_descEdit}));

	m_okButton = CreateToolButton(120, 36, Utf8("开启"), GreyButtonStyle());
	m_okButton->setObjectName("games_ok");
	connect(m_okButton, &QToolButton::clicked, this, &CDlgGamesSetting::on_ok_clicked);
	layout->addLayout(CentredRow(m_okButton));
	layout->addStretch();

	// The panel is 400 wide at x 5 and 510 high at y 40, which leaves 5 on each side and 10 below
	// in the 410 x 560 dialog. A change of one size needs the other adjusted.
	CreateDialogPanel(this, QPoint(5, 40), QSize(400, 510), kPanelStyle, layout);
	setFixedSize(410, 560);

	// Connected last on purpose of order: setText("30") above would otherwise reach
	// UpdateUpgradeLabel while the multiple combo and the upgrade label are still null.
	connect(m_priceEdit, &QLineEdit::textChanged, this, &CDlgGamesSetting::on_tickets_changed);
	connect(m_multipleCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		&CDlgGamesSetting::on_multiple_changed);
	connect(m_gameCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
		&CDlgGamesSetting::on_games_changed);
}

// Filling the controls fires the slots connected in BuildDialog, so regions and upgrade price are
// partly refreshed along the way. The explicit calls below cover the cases where a value does not
// change and no signal comes.
void CDlgGamesSetting::LoadSettings()
{
	zub_data_array_t *games = m_setting ? zub_data_get_array(m_setting, "gameCfg") : nullptr;
	if (games) {
		m_gameCombo->clear();
		for (size_t i = 0, n = zub_data_array_count(games); i < n; i++) {
			zub_data_t *game = zub_data_array_item(games, i);
			// The first entry added to the emptied combo becomes current, and on_games_changed
			// then fills the regions of that game.
			m_gameCombo->addItem(QString::fromUtf8(zub_data_get_string(game, "game_name")));
			zub_data_release(game);
		}
		zub_data_array_release(games);
	}
	// Filled before the null check, so the multiples can be chosen even without an object.
	m_multipleCombo->clear();
	for (int multiple = 2; multiple <= 10; multiple++)
		m_multipleCombo->addItem(QString::number(multiple));
	// Without an object the dialog keeps the values from BuildDialog: mode open, price 30, price
	// per half hour.
	if (!m_setting) {
		blog(LOG_INFO, "games config empty");
		return;
	}
	m_titleBar->SetRuleLabel(
	    false,
	    Utf8("当期: %1张车票").arg(zub_data_get_int(m_setting, "tickets")),
	    DialogTextStyle(12, 400, "51,51,51,0.7", "0,0,0,0", true) +
		"padding-top:6px;padding-right:5px;");
	m_nickEdit->setText(QString::fromUtf8(zub_data_get_string(m_setting, "nick")));
	const QString game = QString::fromUtf8(zub_data_get_string(m_setting, "game_name"));
	// A stored game that is not in the list leaves the current entry selected, and renewRegion
	// then leaves that entry's regions alone.
	m_gameCombo->setCurrentText(game);
	// Called directly because selecting the entry that is already current sends no signal. It must
	// come before the stored region is selected, since it refills that combo.
	renewRegion(m_setting, game);
	m_regionCombo->setCurrentText(QString::fromUtf8(zub_data_get_string(m_setting, "region")));
	// 0 or a missing price keeps the text in the field. A stored price outside the range is
	// corrected by on_tickets_changed: 500 ends up as 300.
	if (const long long price = zub_data_get_int(m_setting, "price"))
		m_priceEdit->setText(QString::number(price));
	// Only 1 means per half hour; 2, as on_ok_clicked stores it, and a missing value both select
	// per game.
	if (zub_data_get_int(m_setting, "price_type") == 1)
		m_halfHourRadio->setChecked(true);
	else
		m_perGameRadio->setChecked(true);
	if (const long long multiple = zub_data_get_int(m_setting, "vip_multiple"))
		m_multipleCombo->setCurrentIndex(games::MultipleIndex(multiple));
	m_descEdit->setPlainText(QString::fromUtf8(zub_data_get_string(m_setting, "desc")));
	const bool open = zub_data_get_int(m_setting, "game_enable") != 0;
	(open ? m_openRadio : m_closeRadio)->setChecked(true);
	// setChecked sends no clicked signal, so the title is set here.
	SetModeTitle(open);
	// Needed when the stored price and multiple equal the current ones and neither control
	// reported a change.
	UpdateUpgradeLabel();
	blog(LOG_INFO, "%s",
	     games::SettingsLogText("load", m_setting, zub_data_get_int(m_setting, "price_type"))
		 .c_str());
}

// Walks "gameCfg" and rebuilds the region combo at a match. The loop does not stop there: with two
// games of one name the last one's regions remain. A match without "regions" leaves the combo
// empty. Arrays and items obtained here are released again on each path.
void CDlgGamesSetting::renewRegion(zub_data_t *setting, const QString &name)
{
	zub_data_array_t *games = setting ? zub_data_get_array(setting, "gameCfg") : nullptr;
	// toStdString gives UTF-8, so the names are compared byte for byte and case matters.
	const std::string wanted = name.toStdString();
	for (size_t i = 0, n = zub_data_array_count(games); i < n; i++) {
		zub_data_t *game = zub_data_array_item(games, i);
		const char *gameName = zub_data_get_string(game, "game_name");
		if (gameName && wanted == gameName) {
			m_regionCombo->clear();
			if (zub_data_array_t *regions = zub_data_get_array(game, "regions")) {
				const size_t count = zub_data_array_count(regions);
				blog(LOG_DEBUG, "renewRegion:%s count:%d", gameName, (int)count);
				for (size_t r = 0; r < count; r++) {
					zub_data_t *region = zub_data_array_item(regions, r);
					// Entries without a region value are skipped, so the combo gets no blank line
					// for them.
					if (zub_data_has_user_value(region, "region"))
						m_regionCombo->addItem(QString::fromUtf8(
						    zub_data_get_string(region, "region")));
					zub_data_release(region);
				}
				zub_data_array_release(regions);
			}
		}
		zub_data_release(game);
	}
	zub_data_array_release(games);
}

// Writes the controls back into the borrowed object, logs it and emits it before accept() ends the
// dialog, so receivers see the saved values. Without an object the dialog is accepted with nothing
// stored or emitted.
void CDlgGamesSetting::on_ok_clicked()
{
	if (m_setting) {
		const bool halfHour = m_halfHourRadio->isChecked();
		zub_data_set_string(m_setting, "nick", m_nickEdit->text().toUtf8().constData());
		zub_data_set_string(m_setting, "game_name",
				    m_gameCombo->currentText().toUtf8().constData());
		zub_data_set_string(m_setting, "region",
				    m_regionCombo->currentText().toUtf8().constData());
		// An empty field is stored as 0, which LoadSettings treats as no price.
		zub_data_set_int(m_setting, "price", m_priceEdit->text().toInt());
		zub_data_set_int(m_setting, "price_type", halfHour ? 1 : 2);
		zub_data_set_int(m_setting, "vip_multiple", m_multipleCombo->currentText().toInt());
		zub_data_set_string(m_setting, "desc",
				    m_descEdit->toPlainText().toUtf8().constData());
		zub_data_set_int(m_setting, "game_enable", m_openRadio->isChecked() ? 1 : 0);
		// The log line shows per game as 0, while the object holds 2 for it.
		blog(LOG_INFO, "%s",
		     games::SettingsLogText("save", m_setting, halfHour ? 1 : 0).c_str());
		emit onThrowInfo(m_setting);
	}
	accept();
}

void CDlgGamesSetting::on_close_clicked()
{
	reject();
}

// Without an object the default page opens. With one, only its own "rule" counts: if that is empty
// or refused, AllowedRuleUrl gives an empty URL and OpenRulePage opens nothing.
void CDlgGamesSetting::on_rule_clicked()
{
	if (!m_setting) {
		games::OpenRulePage(games::DefaultRuleUrl());
		return;
	}
	games::OpenRulePage(
	    games::AllowedRuleUrl(QString::fromUtf8(zub_data_get_string(m_setting, "rule"))));
}

void CDlgGamesSetting::on_tickets_changed(QString text)
{
	// Empty text is left alone so the user can clear the field and type a new number; the label
	// keeps its last price meanwhile.
	if (text.isEmpty())
		return;
	const QString clamped = games::ClampPriceText(text);
	// setText enters this slot again with the corrected text. "500" becomes "300", which the inner
	// call finds in range, so the recursion ends after one step. Without the comparison it would
	// rely on setText alone to stop.
	if (clamped != text)
		m_priceEdit->setText(clamped);
	UpdateUpgradeLabel();
}

void CDlgGamesSetting::on_multiple_changed()
{
	UpdateUpgradeLabel();
}

void CDlgGamesSetting::on_games_changed(int)
{
	// Goes by the entry's text, not its index. While LoadSettings clears the combo the text is
	// empty.
	renewRegion(m_setting, m_gameCombo->currentText());
}

void CDlgGamesSetting::on_games_open(bool checked)
{
	// Only the title follows the click; "game_enable" is written in on_ok_clicked.
	if (checked)
		SetModeTitle(true);
}

void CDlgGamesSetting::on_games_close(bool checked)
{
	if (checked)
		SetModeTitle(false);
}

void CDlgGamesSetting::SetModeTitle(bool open)
{
	m_titleBar->SetTitle(Utf8(open ? kOpenTitle : kClosedTitle),
			     ModeTitleStyle().toUtf8().constData());
}

void CDlgGamesSetting::UpdateUpgradeLabel()
{
	// Reads both controls afresh, so any slot may call it: price "30" and multiple "3" show 90. An
	// empty field or combo counts as 0.
	m_upgradeLabel->setText(Utf8("倍（再加%1张车票可升级VIP专区）")
				    .arg(games::UpgradeTickets(m_priceEdit->text(),
							       m_multipleCombo->currentText())));
}
