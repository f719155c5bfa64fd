/* The watch-together picker's film list rules. */
#include "movie-list.h"

#include <util/base.h>

#include <algorithm>
#include <cctype>

namespace movie
{

static std::string SchemeOf(const std::string &url)
{
	const size_t colon = url.find(':');
	if (colon == std::string::npos)
		return std::string();
	std::string scheme = url.substr(0, colon);
	// The cast to unsigned char matters because tolower is undefined for negative char values.
	std::transform(scheme.begin(), scheme.end(), scheme.begin(),
		       [](unsigned char c) { return (char)std::tolower(c); });
	return scheme;
}

bool IsPlayableFilmUrl(const std::string &url)
{
	const std::string scheme = SchemeOf(url);
	// The scheme is never longer than url, so compare cannot throw. It rejects "http:x" and an
	// address without a colon before the scheme list is consulted.
	if (url.compare(scheme.size(), 3, "://") != 0)
		return false;
	return scheme == "http" || scheme == "https" || scheme == "rtmp" || scheme == "rtmps";
}

std::vector<zub_data_t *> PlayableFilms(zub_data_array_t *array)
{
	std::vector<zub_data_t *> films;
	const size_t count = array ? zub_data_array_count(array) : 0;
	for (size_t i = 0; i < count; i++) {
		zub_data_t *film = zub_data_array_item(array, i);
		if (!film)
			continue;
		const char *url = zub_data_get_string(film, "url");
		if (IsPlayableFilmUrl(url ? url : "")) {
			// The reference obtained from the array moves into the result, and ReleaseFilms drops
			// it later.
			films.push_back(film);
			continue;
		}
		/* The address itself may carry anything: only its scheme is logged. */
		const std::string scheme = SchemeOf(url ? url : "");
		const char *id = zub_data_get_string(film, "id");
		blog(LOG_WARNING, "CWndTaviMovie: film %s left out, address %s:<redacted>",
		     id ? id : "", scheme.empty() ? "<none>" : scheme.c_str());
		// A film left out gives its reference back at once, as no caller will see it.
		zub_data_release(film);
	}
	return films;
}

void ReleaseFilms(std::vector<zub_data_t *> &films)
{
	for (zub_data_t *film : films)
		zub_data_release(film);
	// Emptying the vector keeps a second call from releasing the same films again.
	films.clear();
}

QString FilmRowText(int row, const char *name)
{
	// The name goes in last, so a "%1" inside it stays as text: row 3 gives "3-name".
	return QString("%1-%2").arg(row).arg(QString::fromUtf8(name ? name : ""));
}

zub_data_array_t *BuildPlaylist(const std::vector<zub_data_t *> &films)
{
	zub_data_array_t *playlist = zub_data_array_create();
	for (zub_data_t *film : films) {
		zub_data_t *entry = zub_data_create();
		const char *url = zub_data_get_string(film, "url");
		zub_data_set_string(entry, "value", url ? url : "");
		zub_data_array_push_back(playlist, entry);
		// Drops the creator's reference; the entry lives on in the playlist.
		zub_data_release(entry);
	}
	return playlist;
}

} // namespace movie
