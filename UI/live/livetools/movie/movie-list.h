/* The watch-together picker's film list without widgets: which of the service's films may
 * be played, the rows' texts and the playlist handed to the media source.  A film's "url"
 * becomes a media source's input, so only network addresses (http, https, rtmp, rtmps)
 * are listed: a "file:" address or another FFmpeg protocol ("concat:", "subfile:",
 * "pipe:") would put local data on the air.  Any thread. */
#pragma once

#include <zub-data.h>

#include <QString>

#include <string>
#include <vector>

namespace movie
{

/* True for an http, https, rtmp or rtmps address (scheme in any letter case). */
bool IsPlayableFilmUrl(const std::string &url);

/* The films of array (may be null) that may be played, in array order, each with one new
 * reference the caller releases (ReleaseFilms); one log line names each film left out. */
std::vector<zub_data_t *> PlayableFilms(zub_data_array_t *array);
void ReleaseFilms(std::vector<zub_data_t *> &films);

/* "%1-%2": the row's number counted from 1 and the film's name, as plain text. */
QString FilmRowText(int row, const char *name);

/* A new array (the caller releases it) with one object per film holding "value" := the
 * film's "url", in order. */
zub_data_array_t *BuildPlaylist(const std::vector<zub_data_t *> &films);

} // namespace movie
