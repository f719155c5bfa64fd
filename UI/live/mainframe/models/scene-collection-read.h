/* Reading the scene-collection file for the load: the file, else its ".bak" as the core's
 * safe read does, each checked for the collection's shape (a JSON object whose members
 * that the load applies have their types).  A file that exists but cannot be read, is no
 * JSON or has the wrong shape is damaged: its bytes are kept aside (KeepDamagedFile)
 * before the caller may save anything over it.  Widget-free; interface thread. */
#pragma once

#include <zub-data.h>

#include <string>
#include <vector>

struct SceneCollectionRead {
	/* The collection with one reference for the caller, null when neither file gave
	 * one. */
	zub_data_t *data = nullptr;
	/* The file or its backup existed and was damaged. */
	bool damaged = false;
	/* Where the damaged files were kept, in the order file, backup. */
	std::vector<std::string> kept;
};

/* Reads path; when it gives no collection, reads path + ".bak" and, when that is good,
 * moves it onto path (so no ".bak" remains) and returns it.  channelKeys: the member
 * names of the audio output channels, which hold objects. */
SceneCollectionRead ReadSceneCollection(const std::string &path,
					const std::vector<std::string> &channelKeys);
