/* The gift list's URLs, answer and picture files. */
#include "gift-list.h"

#include <QCryptographicHash>
#include <QUrl>

#include <cjson/cJSON.h>

namespace taviplug
{

// Holds the text and JSON rules around the gift list, with no network or file access of its own.
// The two URL builders pass their query arguments through Encoded, ParseGiftList turns a reply
// into entries, and the picture functions derive a file path from a gift id. Encoded turns "a&b"
// into "a%26b", so a value cannot begin another parameter; the host is inserted as given.
static std::string Encoded(const std::string &value)
{
	return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

std::string GiftListUrl(const std::string &host, const std::string &token,
			const std::string &taviid, const std::string &roomid)
{
	return "https://" + host + "/zub/pay/lists?sessionid=" + Encoded(token) +
	       "&taviid=" + Encoded(taviid) + "&roomid=" + Encoded(roomid) + "&selectList=1";
}

std::string UsageReportUrl(const std::string &host, const std::string &token,
			   const std::string &button, const std::string &taviid,
			   const std::string &roomid)
{
	return "https://" + host + "/zub/log/dot?sessionid=" + Encoded(token) +
	       "&action_name=live_zub_interactive_gameplay&button=" + Encoded(button) +
	       "&tavi_id=" + Encoded(taviid) + "&room_id=" + Encoded(roomid);
}

// Appends to gifts without emptying it, and leaves it untouched when the result is false.
bool ParseGiftList(const std::string &body, std::vector<GiftListEntry> &gifts)
{
	cJSON *root = cJSON_ParseWithLength(body.data(), body.size());
	if (!root)
		return false;
	const cJSON *ec = cJSON_GetObjectItem(root, "ec");
	const cJSON *data = cJSON_GetObjectItem(root, "data");
	const cJSON *products = data ? cJSON_GetObjectItem(data, "products") : nullptr;
	// The cJSON type tests answer false for a null pointer, so missing keys need no test of their
	// own.
	const bool ok = cJSON_IsNumber(ec) && ec->valueint == 0 && cJSON_IsObject(data) &&
			cJSON_IsArray(products);
	if (ok) {
		const cJSON *item = nullptr;
		cJSON_ArrayForEach(item, products)
		{
			const cJSON *id = cJSON_GetObjectItem(item, "productid");
			const cJSON *name = cJSON_GetObjectItem(item, "name");
			const cJSON *image = cJSON_GetObjectItem(item, "simage");
			const cJSON *price = cJSON_GetObjectItem(item, "price");
			if (!cJSON_IsString(id) || !cJSON_IsString(name) || !cJSON_IsString(image) ||
			    !cJSON_IsNumber(price))
				continue;
			// The entry takes copies of the strings, as cJSON_Delete below frees the originals. A
			// price with a fraction is cut, so 9.9 is stored as 9.
			gifts.push_back({id->valuestring, QString::fromUtf8(name->valuestring),
					 image->valuestring, price->valueint});
		}
	}
	cJSON_Delete(root);
	return ok;
}

std::string PictureFileName(const std::string &id)
{
	bool plain = !id.empty();
	// An id such as "../a" fails on its first character and is hashed, so the file name never
	// contains a folder separator.
	for (char c : id)
		if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
		      c == '_' || c == '-'))
			plain = false;
	if (plain)
		return id + ".png";
	return QCryptographicHash::hash(QByteArray::fromStdString(id), QCryptographicHash::Md5)
		   .toHex()
		   .toStdString() +
	       ".png";
}

std::string PictureFilePath(const std::string &folder, const std::string &id)
{
	if (folder.empty())
		return std::string();
	return folder + "/" + PictureFileName(id);
}

QString GiftListText(const QString &name, int32_t price)
{
	// Both place markers are filled in one call, so that a gift name containing "%2" is not itself
	// replaced by the price.
	return QString("%1\r(%2Tavi币)").arg(name, QString::number(price));
}

} // namespace taviplug
