/* Where the account card keeps the host's head image and which avatar URLs it fetches: the
 * file is named after the account id kept to [A-Za-z0-9_-] (hashed otherwise) with an
 * extension from a short allow-list, inside the head-image folder; only https URLs of the
 * service's image host are downloaded.  Any thread. */
#pragma once

#include <QString>

#include <string>

/* The text after the URL's last ".", lower-cased, when it is jpg, jpeg, png, gif or webp;
 * else "jpg". */
QString HeadImageExtension(const QString &url);

/* folder + the account's safe name + "." + HeadImageExtension(url); empty when the folder
 * is empty or the path would leave it. */
QString HeadImagePath(const QString &folder, const QString &account, const QString &url);

/* True for "https://" URLs below the image host's base of the endpoint settings. */
bool IsImageHostUrl(const std::string &url);
