/* taviPlugInVote's gift side: the room's gift list once the studio accepted the link, the
 * picture cache, the usage report and the gift chooser's slot. */
#include "vote-window.h"

#include "curl-get.h"
#include "download-thread.h"
#include "gift-list.h"
#include "products-selector.h"
#include "service-access.h"
#include "wnd-remind.h"

#include <QDebug>
#include <QFileInfo>
#include <QPushButton>

namespace taviplug
{

// Fetches the room's gifts after the login message, records each one in products_ and queues its
// picture for download. on_auth_message stores the ids and token that SendUsageReport later needs,
// then passes every parsed gift to AddProduct. on_products_clicked lets the chooser edit teams_
// and afterwards redraws the card buttons from it. The HTTP calls run on the calling thread, which
// waits for their result.
void taviPlugInVote::on_auth_message(const char *taviid, const char *roomid, const char *token)
{
	if (!taviid || !roomid || !token)
		return;
	const std::string url = GiftListUrl(ApiHost(), token, taviid, roomid);
	taviid_ = taviid;
	roomid_ = roomid;
	token_ = token;
	std::string body;
	long status = 0;
	CurlGet(url, body, status);
	if (status != 200 && status != 304) {
		CWndRemind::Ask(QString::fromUtf8("错误"),
				QString::fromUtf8("获取礼物列表失败，请重新登录"), this, "确定");
		return;
	}
	const std::string folder = GetAppDataSubdir("tavi/head");
	std::vector<GiftListEntry> gifts;
	if (!ParseGiftList(body, gifts))
		return;
	for (const GiftListEntry &gift : gifts)
		AddProduct(gift.id, gift.name, gift.picture_url, folder, gift.price);
}

void taviPlugInVote::AddProduct(const std::string &id, const QString &name, const std::string &url,
				const std::string &folder, int32_t price)
{
	// The first entry with an id wins. A repeated gift or a second login message neither
	// overwrites the record nor queues its picture again.
	if (id.empty() || products_.count(id))
		return;
	VoteProduct &product = products_[id];
	product.name = name;
	product.picture_url = url;
	product.picture_folder = folder;
	product.price = price;

	const std::string path = PictureFilePath(folder, id);
	// A picture file that already exists serves as the cache. The gift is recorded before this
	// check, so it can be chosen and counted even when no picture is fetched.
	if (path.empty() || QFileInfo::exists(QString::fromStdString(path)))
		return;
	/* Pictures come from the service's https hosts only. */
	if (url.compare(0, 8, "https://") != 0) {
		qDebug() << "picture not fetched (not https):" << QString::fromStdString(id);
		return;
	}
	DownloadThreadTask task;
	task.url = QString::fromStdString(url);
	task.file_path = QString::fromStdString(path);
	task.suffix = ".png";
	downloads_->AddTask(task);
	qDebug() << QString::fromStdString(path);
	qDebug() << QString::fromStdString(url);
}

void taviPlugInVote::SendUsageReport(const char *button)
{
	std::string body;
	long status = 0;
	// The body and status are dropped: a failed report has no effect on the vote.
	CurlGet(UsageReportUrl(ApiHost(), token_, button, taviid_, roomid_), body, status);
}

void taviPlugInVote::on_products_clicked()
{
	productsSelector *chooser = new productsSelector(this);
	// The dialog is deleted once exec has ended, so the chooser pointer must not be used after the
	// next line; the choices are read from teams_ instead.
	chooser->setAttribute(Qt::WA_DeleteOnClose);
	if (chooser->exec() != QDialog::Accepted)
		return;
	// The folder and id come from the team records that the chooser has just written, and all six
	// buttons are restyled, hidden cards included.
	for (int n = 1; n <= 6; n++) {
		const VoteTeam &team = teams_[n];
		const QString picture = QString::fromStdString(
		    PictureFilePath(team.product.picture_folder, team.product_id));
		gift_buttons_[n - 1]->setStyleSheet(
		    QString("QPushButton{border-image:url(%1);background-color:white;"
			    "border-radius:8px;}"
			    "QPushButton:hover{background-color:rgba(51,51,51,0.1);}"
			    "QPushButton:pressed{background-color:rgba(51,51,51,0.15);}")
			.arg(picture));
		// Paints at once instead of waiting for the event loop, because the report on the next
		// line holds up the interface thread until its request ends.
		gift_buttons_[n - 1]->repaint();
		SendUsageReport("13");
		repaint();
	}
}

} // namespace taviplug
