/* The co-host link panel: layout per link mode, wait-list refresh, seat cards, admission. */
#include "link-panel.h"

#include "config-dirs.h"
#include "http-download.h"
#include "image-file-names.h"
#include "link-grid.h"
#include "link-preview.h"
#include "link-seat-walk.h"
#include "text-helpers.h"
#include "user-voice-call.h"
#include "link-service-calls.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{

// Builds the grid of guest seats for a link mode and keeps it in step with the service. InitLayout
// has to run first: it creates the radios and fills cards_, which the later lookups use.
// RequestWaitList fetches off the interface thread, and the Post functions turn the reply into
// queued slot calls that fill cards, admit applicants and set the admission radio. A radio
// switched on, by the host or by updateOnline, reaches the owner through ReportConnection. Head
// images take a detour over the download pool and come back to UpdateHeadImage.
const char *const kNumberStyle =
    "font-size:24px;font-style:italic;font-weight:bold;color:rgba(255,255,255,0.2);"
    "background:transparent;";
const char *const kCaptionStyle =
    "font-size:10px;font-weight:bold;color:rgba(255,255,255,0.2);background:transparent;";
const char *const kRadioStyle =
    "QRadioButton{font-size:12px;color:rgba(212,212,212,0.8);background:transparent;}"
    "QRadioButton::indicator{width:25px;height:25px;}"
    "QRadioButton::indicator:checked{image:url(:/UI/images/res/radio-on.1e0835c2.svg);}"
    "QRadioButton::indicator:unchecked{image:url(:/UI/images/res/radio-off.cfc2533f.svg);}";

/* A strict decimal user id; false for anything else. */
bool ParseUserId(const std::string &text, uint32_t &id)
{
	bool ok = false;
	const uint value = QString::fromStdString(text).toUInt(&ok, 10);
	id = value;
	return ok;
}

/* Avatars come only over https from the image host. */
bool FromImageHost(const std::string &url)
{
	// The added slash ends the host name, so a longer host that merely starts with the same
	// letters does not match.
	const std::string base = ImageHostBaseUrl() + "/";
	// With no host configured, base is just "/" with size 1, and every url is refused.
	return url.rfind("https://", 0) == 0 && base.size() > 1 && url.rfind(base, 0) == 0;
}

// The strings are copied into QStrings before the call is queued, so the pointers need not outlive
// this function. The slot is found by name at run time: renaming it or changing its parameters
// breaks this without a compile error.
void PostWaiting(const char *avatar, const char *nickname, const char *agora_id, void *context)
{
	QMetaObject::invokeMethod(static_cast<CWndLink *>(context), "updateWaitList",
				  Qt::QueuedConnection, Q_ARG(QString, QString::fromUtf8(avatar)),
				  Q_ARG(QString, QString::fromUtf8(nickname)),
				  Q_ARG(QString, QString::fromUtf8(agora_id)));
}

void PostWaitSize(int count, void *context)
{
	QMetaObject::invokeMethod(static_cast<CWndLink *>(context), "updateWaitSize",
				  Qt::QueuedConnection, Q_ARG(int, count));
}

void PostOnline(int online_type, void *context)
{
	QMetaObject::invokeMethod(static_cast<CWndLink *>(context), "updateOnline",
				  Qt::QueuedConnection, Q_ARG(int, online_type));
}

// Turns the seat map into one queued updateLinkCard per changed seat, using the link mode at the
// time the answer is replayed. The five arguments pick the overload that fills a card, not the one
// that takes a uid.
void PostSeats(std::map<int, LinkUserRecord> seats, void *context)
{
	auto *panel = static_cast<CWndLink *>(context);
	for (const LinkCardUpdate &u : LinkSeatUpdates(panel->LinkMode(), seats, GetAvatarUrl))
		QMetaObject::invokeMethod(panel, "updateLinkCard", Qt::QueuedConnection,
					  Q_ARG(int, u.index), Q_ARG(int, u.linked),
					  Q_ARG(QString, QString::fromStdString(u.userid)),
					  Q_ARG(QString, QString::fromStdString(u.avatar_url)),
					  Q_ARG(QString, QString::fromStdString(u.nick)));
}

} // namespace

CWndLink::CWndLink(QWidget *owner) : QWidget(owner), owner_(owner)
{
	// Calls by name or through the queue need these argument types known to Qt's meta-object
	// system.
	qRegisterMetaType<QLabel *>("QLabel*");
	qRegisterMetaType<uint32_t>("uint32_t");
}

// Index 0 is the card showing number 1. Cards beyond the grid's listed count are not in cards_ and
// cannot be reached here.
CWndLinkPreview *CWndLink::Listed(int index) const
{
	return index >= 0 && index < (int)cards_.size() ? cards_[index] : nullptr;
}

// Expects a panel that has no layout yet, since Qt does not replace an existing one. Until this
// has run the radios are null, which is why updateWaitList and updateOnline test auto_.
void CWndLink::InitLayout(int link_mode)
{
	link_mode_ = link_mode;
	cards_.clear();

	auto *title = new QLabel(QString::fromUtf8("连线"), this);
	title->setStyleSheet("font-size:13px;color:rgba(255,255,255,0.6);background:transparent;");
	auto *header = new QHBoxLayout;
	header->setContentsMargins(14, 10, 10, 0);
	header->addWidget(title);

	auto *separator = new QFrame(this);
	separator->setFixedHeight(1);
	separator->setStyleSheet("background-color:rgba(255,255,255,0.5);border:none;");

	mode_label_ = new QLabel(QString::fromUtf8("连线方式:"), this);
	mode_label_->setStyleSheet(
	    "font-size:12px;color:rgba(212,212,212,0.8);background:transparent;");
	auto_ = new QRadioButton(QString::fromUtf8("自动上线"), this);
	review_ = new QRadioButton(QString::fromUtf8("审核上线"), this);
	auto *modeRow = new QHBoxLayout;
	modeRow->setContentsMargins(0, 0, 0, 0);
	modeRow->addSpacing(2);
	modeRow->addWidget(mode_label_);
	for (QRadioButton *radio : {auto_, review_}) {
		radio->setFixedSize(80, 16);
		radio->setStyleSheet(kRadioStyle);
		modeRow->addWidget(radio);
	}
	modeRow->addStretch();

	auto *layout = new QVBoxLayout(this);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	layout->addLayout(header);
	layout->addSpacing(2);
	layout->addWidget(separator);
	layout->addLayout(modeRow);
	BuildGrid(layout);
	setMinimumSize(243, 355);

	connect(auto_, &QRadioButton::toggled, this, &CWndLink::on_auto_clicked);
	connect(review_, &QRadioButton::toggled, this, &CWndLink::on_check_clicked);
	const LinkGrid grid = LinkGridOf(link_mode);
	// A connection of 0 means the mode reports nothing at the start; otherwise the owner's slot
	// has run before InitLayout returns.
	if (grid.connection)
		ReportConnection(grid.connection);
	// The row is hidden, not left out, so the radios still hold the admission choice for
	// updateOnline and updateWaitList.
	if (!grid.mode_row) {
		mode_label_->hide();
		auto_->hide();
		review_->hide();
	}
}

// Numbers cards row by row until grid.listed is reached. With 2 rows, 2 columns and 3 listed, the
// cards get 1, 2 and 3; at the fourth, 3 < 3 fails and it stays out of cards_.
void CWndLink::BuildGrid(QVBoxLayout *layout)
{
	const LinkGrid grid = LinkGridOf(link_mode_);
	int number = 0;
	for (int r = 0; r < grid.rows; r++) {
		layout->addSpacing(10);
		auto *row = new QHBoxLayout;
		row->addSpacing(14);
		for (int c = 0; c < grid.columns; c++) {
			auto *card = new CWndLinkPreview(this);
			card->setMinimumSize(grid.min_side, grid.min_side);
			row->addWidget(card);
			if (number < grid.listed) {
				card->SetSeatNumber(++number);
				card->SetNumberStyle(kNumberStyle);
				card->SetCaptionStyle(kCaptionStyle);
				cards_.push_back(card);
			} else if (grid.hide_unlisted) {
				// A hidden card gives its space to the others in the row, while a card with only
				// its labels hidden keeps its place in the grid.
				card->hide();
			} else {
				card->SetLabelsVisible(false);
			}
		}
		if (grid.row_trailer > 0)
			row->addSpacing(grid.row_trailer);
		else
			row->addStretch();
		layout->addLayout(row);
	}
	if (grid.bottom > 0)
		layout->addSpacing(grid.bottom);
	else
		layout->addStretch();
}

// The direct call runs the owner's slot before returning. The owner is also the Qt parent, so it
// normally outlives the panel.
void CWndLink::ReportConnection(int type)
{
	if (owner_)
		QMetaObject::invokeMethod(owner_, "onConnection", Qt::DirectConnection,
					  Q_ARG(int, type));
}

int CWndLink::RequestWaitList()
{
	// No callback for linked users is passed: seated guests arrive through the seat map, which
	// also tells their card index.
	RequestWaitListFor(this, this, nullptr, PostWaiting, PostWaitSize, PostSeats, PostOnline);
	return 0;
}

unsigned long long CWndLink::GetCardWinId(int index, int user_id)
{
	CWndLinkPreview *card = Listed(index);
	if (!card)
		return 0;
	// Stored as unsigned, so that FindCardIndex and updateLinkCard can match the guest by the same
	// id later.
	card->SetUserId(static_cast<uint32_t>(user_id));
	return card->VideoArea()->winId();
}

void CWndLink::FindCardIndex(const std::string &user_id)
{
	uint32_t id = 0;
	if (!ParseUserId(user_id, id))
		return;
	for (CWndLinkPreview *card : cards_)
		if (card->UserId() == id) {
			card->SetWaiting();
			return;
		}
}

// Frees the card when linked is 0, otherwise gives it to the guest and starts the head image
// fetch. A guest already on the card returns early, so repeated wait list answers do not fetch
// again.
void CWndLink::updateLinkCard(int index, int linked, QString userid, QString avatar, QString)
{
	CWndLinkPreview *card = Listed(index);
	/* An index outside the card list names no card: nothing to fill or fetch for. */
	if (!card)
		return;
	if (!linked) {
		card->SetWaiting();
		return;
	}
	const uint32_t id = userid.toUInt();
	if (id == card->UserId())
		return;
	card->SetUserId(id);

	const QString folder = QString::fromStdString(GetHeadImageDir());
	if (folder.isEmpty())
		return;
	/* The RTC user id comes from the service: the file name is kept safe. */
	const QString path = CachedImagePath(folder, userid, "jpg");
	if (path.isEmpty())
		return;
	const std::string url = avatar.toStdString();
	QPointer<CWndLink> panel(this);
	QPointer<QLabel> label(card->VideoArea());
	// This runs on a pool thread, so the guarded pointers are only passed along here and tested on
	// the interface thread. The result is posted even when the url is refused: a file cached
	// earlier can still be shown.
	HttpDownload::get_instance().Enqueue([panel, label, url, path]() {
		if (FromImageHost(url))
			DownloadFileIfMissing(url, path.toStdString());
		/* The main window destroys the panel when co-hosting ends: a late image is
		 * dropped on the interface thread. */
		QMetaObject::invokeMethod(
		    qApp,
		    [panel, label, path]() {
			    if (panel && label)
				    panel->UpdateHeadImage(path, label);
		    },
		    Qt::QueuedConnection);
	});
	card->SetLinked(true);
}

// Only asks for a repaint, in which the card also squares its video area again.
void CWndLink::updateLinkCard(uint32_t uid)
{
	for (CWndLinkPreview *card : cards_)
		if (card->UserId() == uid) {
			card->update();
			return;
		}
}

void CWndLink::updateWaitList(QString, QString, QString userid)
{
	// The radio's state when the entry is delivered decides. Slot calls run in the order they were
	// queued, so an online type later in the same reply does not affect this applicant.
	if (!auto_ || !auto_->isChecked())
		return;
	const std::string id = userid.toStdString();
	RunLinkCall<int>(
	    this,
	    [id]() {
		    int ec = 0;
		    std::string error;
		    ConfirmLinkApplicant(DefaultLinkGuestService(), id, ec, error);
		    return ec;
	    },
	    [](const int &) {});
}

// The panel shows no count, but PostWaitSize calls this slot by name.
void CWndLink::updateWaitSize(int) {}

// Type 1 checks the automatic radio, any other value the reviewed one. A change fires toggled, so
// the owner hears 1 or 2 as after a click; a radio already checked reports nothing.
void CWndLink::updateOnline(int type)
{
	if (!auto_)
		return;
	(type == 1 ? auto_ : review_)->setChecked(true);
}

void CWndLink::UpdateHeadImage(QString strImage, QLabel *pLabel)
{
	if (!pLabel)
		return;
	const QPixmap picture(strImage);
	// An unreadable or absent file clears the label instead of leaving an earlier picture.
	pLabel->setPixmap(picture.isNull() ? QPixmap()
					   : picture.scaled(pLabel->size(), Qt::IgnoreAspectRatio,
							    Qt::SmoothTransformation));
}

// Switching radios fires toggled on both, once with false; the test leaves one report per change.
void CWndLink::on_auto_clicked(bool clicked)
{
	if (clicked)
		ReportConnection(1);
}

void CWndLink::on_check_clicked(bool clicked)
{
	if (clicked)
		ReportConnection(2);
}

void CWndLink::paintEvent(QPaintEvent *)
{
	QPainter painter(this);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(Qt::NoPen);
	painter.setBrush(QColor(0, 0, 0, 102));
	painter.drawRoundedRect(rect(), 6, 6);
}
