/* Local picture files named from outside data (an account id, a gift's product id): the
 * name is reduced to [A-Za-z0-9_-] so that it stays inside its folder, the extension comes
 * from an allow-list, and a picture is fetched only over https from the image host. */
#pragma once

#include <cstddef>
#include <cstdint>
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
/* True when the file exists, is not empty and its header is within the picture limits
 * of picture-guard.h (a file stored before those limits may claim more). */
bool PictureFileReady(const std::string &path);

/* The one local file of a gift's picture, shared by every user of it: the gift folder,
 * the product id through SafeFileStem and the extension of url (PictureExtension, ".png"
 * otherwise).  Empty when the folder is not available or nothing of the id is left. */
std::string GiftPictureFile(const std::string &productId, const std::string &url);
/* Makes sure path holds the picture of url: true when it is there already (and its header
 * is within the picture limits of picture-guard.h), else when url is an https URL of the
 * image host and its download into path succeeded and passed the same header check
 * (blocking, on the calling thread; a picture over the limits is never stored).  A URL
 * outside the image host is refused (logged).  A URL whose fetch failed is not asked
 * for again for kPictureMissMemoryMs (the last kPictureMissesKept misses are kept), and
 * at most kPictureFetchesAtOnce fetches run at once in the process: a caller waits for a
 * free one at most kPictureFetchWaitMs and then fails without remembering a miss.  Any
 * thread. */
bool FetchPictureFile(const std::string &url, const std::string &path);

constexpr int64_t kPictureMissMemoryMs = 60 * 1000;
constexpr size_t kPictureMissesKept = 4096;
constexpr int kPictureFetchesAtOnce = 3;
constexpr int kPictureFetchWaitMs = 4000;

/* Forgets every remembered miss.  Tests. */
void ForgetPictureMisses();

/* The file to show for the picture file at path in a place of width x height: a copy
 * fitted to that place (aspect kept), decoded at that size and stored once beside the
 * file as "<path without extension>.<width>x<height>.png" (a name no safe stem can take);
 * the file itself when its header gives no size (not a picture: nothing is decoded); empty
 * when the file is missing, its header claims more than the picture limits, or the copy
 * cannot be made.  Decodes on the calling thread: call it where a picture is fetched,
 * not on the interface thread, which then finds the copy made. */
std::string ShownPictureFile(const std::string &path, int width, int height);

/* The side of the place a chat line shows a gift picture in. */
constexpr int kChatGiftPictureSide = 25;
