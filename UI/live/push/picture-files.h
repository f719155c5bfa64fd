/* Local picture files named from outside data (an account id, a gift's product id): the
 * name is reduced to [A-Za-z0-9_-] so that it stays inside its folder, the extension comes
 * from an allow-list, and a picture is fetched only over https from the image host. */
#pragma once

#include <string>

/* The id with every byte outside [A-Za-z0-9_-] removed (empty: no file). */
std::string SafeFileStem(const std::string &id);
/* ".png", ".jpg", ".jpeg", ".gif" or ".webp" when the URL ends, from its last ".", in one
 * of them (any case); otherwise fallback. */
std::string PictureExtension(const std::string &url, const std::string &fallback);
/* True when url is an https URL of the image host. */
bool IsImageHostUrl(const std::string &url);
/* True when the file exists and is not empty. */
bool PictureFileExists(const std::string &path);

/* The one local file of a gift's picture, shared by every user of it: the gift folder,
 * the product id through SafeFileStem and the extension of url (PictureExtension, ".png"
 * otherwise).  Empty when the folder is not available or nothing of the id is left. */
std::string GiftPictureFile(const std::string &productId, const std::string &url);
/* Makes sure path holds the picture of url: true when it is there already, else when url
 * is an https URL of the image host and its download into path succeeded (blocking, on
 * the calling thread); a URL outside the image host is refused (logged). */
bool FetchPictureFile(const std::string &url, const std::string &path);
