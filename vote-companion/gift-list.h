/* The gift list and the usage report without widgets: their URLs (every query value
 * percent-encoded), the list answer's gifts, and where a gift's picture file lives. */
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace taviplug
{

struct GiftListEntry {
	std::string id;
	QString name;
	std::string picture_url;
	int32_t price = 0;
};

/* "https://HOST/zub/pay/lists?sessionid=…&taviid=…&roomid=…&selectList=1". */
std::string GiftListUrl(const std::string &host, const std::string &token,
			const std::string &taviid, const std::string &roomid);

/* "https://HOST/zub/log/dot?sessionid=…&action_name=live_zub_interactive_gameplay&button=…
 * &tavi_id=…&room_id=…". */
std::string UsageReportUrl(const std::string &host, const std::string &token,
			   const std::string &button, const std::string &taviid,
			   const std::string &roomid);

/* The usable gifts of a list answer, in order (an element without a string "productid",
 * "name", "simage" or a number "price" is skipped).  False when the body is not JSON, "ec"
 * is missing or not 0, or "data" or "data"."products" is missing. */
bool ParseGiftList(const std::string &body, std::vector<GiftListEntry> &gifts);

/* The picture file's name for a gift id: the id itself when it is made of [A-Za-z0-9_-]
 * only, else the MD5 of the id in hexadecimal; ".png" is added. */
std::string PictureFileName(const std::string &id);

/* folder + "/" + PictureFileName(id); empty when folder is empty. */
std::string PictureFilePath(const std::string &folder, const std::string &id);

/* The chooser's list text of a gift: "name\r(priceTavi币)". */
QString GiftListText(const QString &name, int32_t price);

} // namespace taviplug
