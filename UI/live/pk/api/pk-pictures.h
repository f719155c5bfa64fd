/* The pictures the battle API stores in the head-image folder: those named by the
 * configuration reply ("avatar_url", the buttons' "img") and the star-match avatars.
 * File names made from reply data keep to [A-Za-z0-9_-] (else their MD5 text) with an
 * allowed picture extension, inside the folder; pictures are fetched only over https
 * from the service's own API or image host, synchronously on the calling thread, and
 * only when the file is not there yet.  Any thread. */
#pragma once

#include <string>

namespace PK
{

/* True when url is https on the API host or the image host of the endpoint settings. */
bool IsServicePictureUrl(const std::string &url);

/* The local path of a configuration picture, downloaded when missing: empty when the URL
 * names no file or no safe path can be made; otherwise the path, whether or not the
 * download succeeded or was refused (a failure leaves no file). */
std::string FetchConfigPicture(const std::string &url);

/* The local file "<head folder><id>.jpg" of a star-match avatar: the path when the file
 * is there or was downloaded from GetAvatarUrl(id), else empty (also for an id outside
 * [A-Za-z0-9_-] and when the folder is not available). */
std::string FetchStarAvatar(const std::string &avatar_id);

} // namespace PK
