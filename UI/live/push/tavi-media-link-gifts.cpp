/* TaviMediaLinkAdaptor's gift messages: gift news of "Gift" units, gift banners of
 * "GiftV3" units (while the banner switch is on), the gift picture lookup that paid chat
 * messages share, and the gift catalogue's registered lookups. */
#include "tavi-media-link-adaptor.h"

#include "config-dirs.h"
#include "im-json-read.h"
#include "picture-files.h"
#include "text-helpers.h"

#include <QDateTime>
#include <QString>

#include <cjson/cJSON.h>

using namespace im_json;

// Handles gift messages in two stages. The parse methods read the needed fields out of the JSON on
// the caller's thread and queue a task; the task then obtains the pictures on the worker and
// invokes the receiver's slot directly from there. News and banners share FetchGiftImage, which
// prefers the catalogue's URL and otherwise builds one from the product id. A message whose
// pictures cannot be had is dropped silently. The catalogue lookups are shared between threads
// under a mutex that is held only to replace or copy them.
static std::mutex catalogueMutex;
static GiftCatalogueLookup catalogue;

void SetGiftCatalogue(GiftCatalogueLookup lookup)
{
	std::lock_guard<std::mutex> lock(catalogueMutex);
	catalogue = std::move(lookup);
}

std::string GiftCatalogueName(const std::string &productId)
{
	std::function<std::string(const std::string &)> lookup;
	{
		// The function is copied under the lock and called after its release, so a slow lookup
		// does not hold up other threads and one that calls SetGiftCatalogue cannot deadlock.
		std::lock_guard<std::mutex> lock(catalogueMutex);
		lookup = catalogue.GiftName;
	}
	return lookup ? lookup(productId) : std::string();
}

std::string GiftCatalogueImage(const std::string &productId)
{
	std::function<std::string(const std::string &)> lookup;
	{
		std::lock_guard<std::mutex> lock(catalogueMutex);
		lookup = catalogue.GiftImage;
	}
	return lookup ? lookup(productId) : std::string();
}

/* Every byte outside [A-Za-z0-9_-] as "%XX", so an id cannot leave its path segment. */
static std::string EncodeSegment(const std::string &segment)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : segment) {
		// The range test keeps out bytes from 0x80 up, which isalnum may accept in some locales. A
		// slash, 0x2F, fails all tests and becomes "%2F": 2 from the high four bits, F from the
		// low four.
		if ((c < 0x80 && std::isalnum(c)) || c == '_' || c == '-') {
			out += static_cast<char>(c);
		} else {
			out += '%';
			out += hex[c >> 4];
			out += hex[c & 15];
		}
	}
	return out;
}

std::string BuildGiftImageUrl(const std::string &productId)
{
	// The first four characters name two folders, so "abcdef" gives "/live/ab/cd/abcdef_S.png". A
	// shorter id could not fill both.
	if (productId.size() <= 3)
		return std::string();
	return ImageHostBaseUrl() + "/live/" + EncodeSegment(productId.substr(0, 2)) + "/" +
	       EncodeSegment(productId.substr(2, 2)) + "/" + EncodeSegment(productId) +
	       "_S.png";
}

std::string TaviMediaLinkAdaptor::FetchGiftImage(const std::string &productId)
{
	std::string url = GiftCatalogueImage(productId);
	if (url.empty())
		url = BuildGiftImageUrl(productId);
	const std::string path = GiftPictureFile(productId, url);
	if (path.empty())
		return std::string();
	// Neither the catalogue nor the id gave a URL, so nothing can be downloaded and only a picture
	// already on disk will do.
	if (url.empty())
		return PictureFileReady(path) ? path : std::string();
	return FetchPictureFile(url, path) ? path : std::string();
}

void TaviMediaLinkAdaptor::ParsePayGift(const std::string &, const std::string &taviid,
					const std::string &nick, const std::string &,
					const int64_t *serverTime, const cJSON *unit)
{
	QueueGiftNews(taviid, nick, serverTime ? *serverTime : 0, unit);
}

void TaviMediaLinkAdaptor::QueueGiftNews(const std::string &taviid, const std::string &nick,
					 int64_t serverTime, const cJSON *unit)
{
	const cJSON *data = At(unit, "Pay.Gift.data");
	GiftNews news;
	// All three fields are required; if one cannot be read, the unit is ignored and nothing is
	// queued.
	if (!Text(data, "product_id", news.productId) || !Text(data, "text", news.text) ||
	    !Int(data, "buyCount", news.buyCount))
		return;
	news.taviid = taviid;
	news.nick = nick;
	// The server time counts milliseconds, and the text shows it in this computer's time zone.
	news.time = QDateTime::fromMSecsSinceEpoch(serverTime).toString("hh:mm").toStdString();
	if (news.productId.empty())
		return;
	// The task carries its own copy of the news, because it runs later, when the caller's unit may
	// be gone.
	Enqueue(kGiftNewsTask, [this, news]() { GiftNewsTask(news); });
}

void TaviMediaLinkAdaptor::GiftNewsTask(const GiftNews &news)
{
	const std::string path = FetchGiftImage(news.productId);
	if (path.empty())
		return;
	Invoke(Qt::DirectConnection, "on_gift_news", Q_ARG(QString, QString::fromStdString(news.taviid)),
	       Q_ARG(QString, QString::fromStdString(news.nick)),
	       Q_ARG(QString, QString::fromStdString(news.productId)),
	       Q_ARG(QString, QString::fromStdString(news.text)), Q_ARG(int, news.buyCount),
	       Q_ARG(QString, QString::fromStdString(news.time)),
	       Q_ARG(QString, QString::fromStdString(path)));
}

// Results of the reads are ignored, so a gift lacking some fields still makes a banner. The avatar
// and giftUrl read here are the service's values; GiftTrayTask replaces them with local files.
static void ReadGiftTray(const cJSON *gift, GiftTray &tray)
{
	Text(gift, "productId", tray.productId);
	Text(gift, "avatar", tray.avatar);
	Text(gift, "starId", tray.starId);
	Int(gift, "buyTime", tray.buyTime);
	Text(gift, "text", tray.text);
	Flag(gift, "hasAmbientEffect", tray.hasAmbientEffect);
	Int(gift, "aggGiftStartBuyTime", tray.aggGiftStartBuyTime);
	Int(gift, "aggGiftEndBuyTime", tray.aggGiftEndBuyTime);
	Int(gift, "buyCount", tray.buyCount);
	Text(gift, "giftUrl", tray.giftUrl);
	Text(gift, "comboId", tray.comboId);
	Flag(gift, "showNaming", tray.showNaming);
	Int(gift, "trayEffect", tray.trayEffect);
	Int(gift, "channel", tray.channel);
	Int(gift, "weight", tray.weight);
	const cJSON *ui = cJSON_GetObjectItemCaseSensitive(gift, "uiConfig");
	Int(ui, "avatarBorderSize", tray.avatarBorderSize);
	Text(ui, "ext", tray.ext);
	Int(ui, "comboFontSize", tray.comboFontSize);
}

void TaviMediaLinkAdaptor::ParseGiftV3(int64_t serverTime, const std::string &taviid,
				       const std::string &nick, const std::string &roomid,
				       const std::string &unitText)
{
	if (!m_giftTrayEnabled || unitText.empty())
		return;
	cJSON *unit = cJSON_Parse(unitText.c_str());
	if (!unit)
		return;
	auto tray = std::make_shared<GiftTray>();
	Text(unit, "type", tray->type);
	if (const cJSON *gift = At(unit, "GiftV3.giftV3")) {
		tray->time = serverTime;
		tray->taviid = taviid;
		tray->nick = nick;
		tray->roomid = roomid;
		ReadGiftTray(gift, *tray);
	}
	// The gift node points into this tree, so the tree may be freed only after ReadGiftTray. From
	// here on only the tray is used.
	cJSON_Delete(unit);
	Enqueue(
	    kBannerTask, [this, tray]() { GiftTrayTask(tray); }, tray->weight);
}

void TaviMediaLinkAdaptor::GiftTrayTask(std::shared_ptr<GiftTray> tray)
{
	// Set only when the avatar was both fetched and turned into a shown picture. The avatar text
	// alone cannot tell, since after a failed fetch it still holds the service's value.
	bool avatarFetched = false;
	const std::string dir = GetHeadImageDir();
	const std::string stem = SafeFileStem(tray->avatar);
	if (!tray->avatar.empty() && !dir.empty() && !stem.empty()) {
		const std::string path = dir + stem + ".jpg";
		/* Through the image host's bounds: misses remembered, a few fetches at once. */
		if (FetchPictureFile(GetAvatarUrl(tray->avatar), path)) {
			tray->avatar =
			    ShownPictureFile(path, kBannerPictureSide, kBannerPictureSide);
			avatarFetched = !tray->avatar.empty();
		}
	}
	// With a product id, the looked-up picture replaces the message's giftUrl, even by an empty
	// text on failure. Without one, the message's own giftUrl stays and is what the check below
	// sees.
	if (!tray->productId.empty()) {
		const std::string gift = FetchGiftImage(tray->productId);
		tray->giftUrl =
		    gift.empty() ? gift
				 : ShownPictureFile(gift, kBannerPictureSide, kBannerPictureSide);
	}
	if (!avatarFetched || tray->giftUrl.empty())
		return;
	Invoke(Qt::DirectConnection, "onNewGiftTray", Q_ARG(std::shared_ptr<GiftTray>, tray));
}
